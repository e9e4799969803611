// Orvane::Transfer::Mode (stand-in): whether the account-transfer tools run.
#pragma once

namespace Orvane::Transfer::Mode {

// Present while a transfer runs.
inline constexpr const char* MARKER = "/var/orvane/transfer_in_progress";

// True when the marker exists under the installation root. Never throws.
bool in_transfer_mode();

// Makes the name rules use it.
void install();

}  // namespace Orvane::Transfer::Mode
