// Orvane::Fcntl::Constants: the file-control constants of the platform by
// name (open flags, fcntl commands, lock operations, file modes).
#pragma once

#include <optional>
#include <string_view>

namespace Orvane::Fcntl::Constants {

// The value of the constant `name` ("O_CREAT", "LOCK_EX", "S_IRUSR", ...),
// or nothing for a name that is not one.
std::optional<long> value_of(std::string_view name) noexcept;

}  // namespace Orvane::Fcntl::Constants
