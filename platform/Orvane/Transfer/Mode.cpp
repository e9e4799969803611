/*
 * Tells whether an account transfer runs by looking for the marker file anew on each call, and
 * offers the answer as a hook once install() is called.
 */
#include "platform/Orvane/Transfer/Mode.hpp"

#include <sys/stat.h>

#include "Orvane/AcctUtils/Hooks.hpp"
#include "Orvane/Paths.hpp"

namespace Orvane::Transfer::Mode {

bool in_transfer_mode() {
    struct stat st {};
    return ::stat(Paths::resolve(MARKER).c_str(), &st) == 0;
}

void install() {
    AcctUtils::Hooks::Hooks h;
    h.in_transfer_mode = [] { return in_transfer_mode(); };
    AcctUtils::Hooks::set(h);
}

}  // namespace Orvane::Transfer::Mode
