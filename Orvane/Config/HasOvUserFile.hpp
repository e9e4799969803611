// Orvane::Config::HasOvUserFile: whether an account has a data file.
#pragma once

#include <string_view>

namespace Orvane::Config::HasOvUserFile {

// True when `user` is a plain file name (ConfigFiles::is_safe_user_file_name)
// and the account's data file exists and is not empty. Never throws; keeps
// errno.
bool has_ovuser_file(std::string_view user);

// The same, and the file is readable by the effective user.
bool has_readable_ovuser_file(std::string_view user);

}  // namespace Orvane::Config::HasOvUserFile
