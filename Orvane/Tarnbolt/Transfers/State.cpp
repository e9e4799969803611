#include "Orvane/Tarnbolt/Transfers/State.hpp"

namespace Tarnbolt::Transfers::State {
namespace {
int flag = 0;
}

void start_transfer() { flag = 1; }
void end_transfer() { flag = 0; }
int is_transfer() { return flag; }

}  // namespace Tarnbolt::Transfers::State
