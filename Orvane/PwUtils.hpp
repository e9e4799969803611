// Orvane::PwUtils: a user name or uid turned into a uid.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace Orvane::PwUtils {

// The uid given as digits, or the uid of the named account. Throws
// Exception::Empty for an empty argument and Validate::UserNotFound (field
// "user") for a name without an entry.
uid_t normalize_to_uid(std::string_view user_or_uid);

}  // namespace Orvane::PwUtils
