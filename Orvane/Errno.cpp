#include "Orvane/Errno.hpp"

#include <string.h>

#include "Orvane/ErrnoGuard.hpp"

namespace Orvane::Errno {

std::optional<std::string> get_name_for_errno_number(int number) {
    ErrnoGuard keep;
    if (number == 0) return std::nullopt;
    const char* name = ::strerrorname_np(number);
    if (name == nullptr) return std::nullopt;
    return std::string(name);
}

}  // namespace Orvane::Errno
