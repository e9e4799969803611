// Orvane::Errno: the symbolic names of error numbers ("ENOENT" for 2).
#pragma once

#include <optional>
#include <string>

namespace Orvane::Errno {

// The name of error number `number`, or nothing for 0 and numbers that are
// no error number. Never throws (except std::bad_alloc); errno unchanged.
std::optional<std::string> get_name_for_errno_number(int number);

}  // namespace Orvane::Errno
