/*
 * Translates between signal numbers and names; number_of searches through name_of, so both
 * directions agree.
 */
#include "Orvane/Signal/Names.hpp"

#include <signal.h>
#include <string.h>

namespace Orvane::Signal::Names {

std::string name_of(int number) {
    if (number <= 0 || number >= NSIG) return "";
    if (number >= SIGRTMIN && number <= SIGRTMAX) {
        if (number == SIGRTMIN) return "RTMIN";
        if (number == SIGRTMAX) return "RTMAX";
        return "RTMIN+" + std::to_string(number - SIGRTMIN);
    }
    const char* name = ::sigabbrev_np(number);
    return name ? name : "";
}

std::optional<int> number_of(std::string_view name) {
    if (name.starts_with("SIG")) name.remove_prefix(3);
    // Needed because name_of gives "" for unnamed numbers: a bare "SIG" would otherwise match the
    // first of them.
    if (name.empty()) return std::nullopt;
    for (int n = 1; n < NSIG; ++n)
        if (name_of(n) == name) return n;
    return std::nullopt;
}

}  // namespace Orvane::Signal::Names
