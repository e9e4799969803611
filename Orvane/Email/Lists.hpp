// Orvane::Email::Lists: the mailing lists of the current account
// (Email::Hooks::user, Email::Hooks::domains) and their disk use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Orvane::Email::Lists {

// Below the account's data directory (Orvane::UserDatastore): the bytes its
// lists use, as decimal text.
inline constexpr std::string_view DISK_USAGE_FILE = "mailman-disk-usage";

// The lists as addresses (list@domain), for every entry of the lists
// directory whose part after the last '_' is one of the account's domains;
// none when the directory does not exist. Throws Exception::Generic when
// the account has no domains, and IO::DirectoryOpenError / ReadError when the
// directory cannot be read.
std::vector<std::string> get_names();

// The integer in the disk-use file, 0 when it is missing. Throws
// Exception::Generic when the account name is not known, and as
// UserDatastore::get_path and LoadFile::load_if_exists.
std::int64_t get_total_disk_usage();

}  // namespace Orvane::Email::Lists
