// Tarnbolt::Transfers::State: the process-wide flag that an account transfer
// is in progress.
#pragma once

namespace Tarnbolt::Transfers::State {

void start_transfer();
void end_transfer();
// 1 between start_transfer and end_transfer, else 0 (initially 0).
int is_transfer();

}  // namespace Tarnbolt::Transfers::State
