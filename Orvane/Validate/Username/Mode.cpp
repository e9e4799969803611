#include "Orvane/Validate/Username/Mode.hpp"

#include <sys/stat.h>

#include <optional>

#include "Orvane/AcctUtils/Hooks.hpp"
#include "Orvane/Paths.hpp"

namespace Orvane::Validate::Username::Mode {
namespace {
std::optional<int>& leading_digits() {
    static std::optional<int> v;
    return v;
}
}  // namespace

int allows_leading_digits() {
    auto& v = leading_digits();
    if (!v) {
        struct stat st {};
        v = ::stat(Paths::resolve(LEADING_DIGITS_MARKER).c_str(), &st) == 0 ? 1 : 0;
    }
    return *v;
}

bool in_transfer_mode() {
    try {
        return AcctUtils::Hooks::get().in_transfer_mode();
    } catch (...) {
        return false;
    }
}

std::vector<std::string> additional_reserved_usernames() { return {}; }

void _clear_cache() { leading_digits().reset(); }

}  // namespace Orvane::Validate::Username::Mode
