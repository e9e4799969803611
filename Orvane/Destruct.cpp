#include "Orvane/Destruct.hpp"

#include <cstdlib>

namespace Orvane::Destruct {

namespace {

volatile bool exiting = false;

void mark_exiting() { exiting = true; }

// Registered while the library's static objects are made, so it runs once
// exit() reaches them: every object made before main is then torn down after
// the flag is set.
const bool registered = [] {
    std::atexit(mark_exiting);
    return true;
}();

}  // namespace

bool in_dangerous_global_destruction() noexcept {
    // Registered again at the first call: a handler made then runs before the
    // teardown of every static object that already exists, whatever order the
    // libraries were initialised in.
    static const bool again = [] {
        std::atexit(mark_exiting);
        return true;
    }();
    (void)again;
    return exiting;
}

}  // namespace Orvane::Destruct
