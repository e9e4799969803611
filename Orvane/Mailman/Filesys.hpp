// Orvane::Mailman::Filesys: where the mailing-list manager keeps its lists.
//
// Paths are production paths below ConfigFiles::MAILMAN_ROOT; the tests of
// existence resolve them under the installation root. Each list is a
// directory named by its on-disk name (NameUtils) in the lists directory, or
// in the suspended-lists directory while it is suspended.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Orvane::Mailman::Filesys {

std::string MAILMAN_DIR();
std::string MAILING_LISTS_DIR();
std::string SUSPENDED_LISTS_DIR();
std::string MAILMAN_ARCHIVE_DIR();
std::string MAILMAN_ARCHIVE_PUBLIC_DIR();
// Below an account's home directory: its list configuration caches.
inline constexpr std::string_view CONFIGCACHE_DIR_REL_HOMEDIR = ".orvane/mailman_config_cache";

// The list's directory: the lists (suspended-lists) directory, '/', the
// normalised name. Throws Exception::InvalidParameter when the normalised
// name is empty, "." or "..".
std::string get_list_dir(std::string_view name);
std::string get_suspended_list_dir(std::string_view name);

// Whether list@domain has a list directory: nothing when a part holds '/'
// or begins with '.', else 1 or 0. Throws Exception::MissingParameter for an
// empty part.
std::optional<int> does_list_exist(std::string_view local_part, std::string_view domain);
// The same for a full on-disk name (in the lists or the suspended-lists
// directory).
std::optional<int> does_full_list_exist(std::string_view name);
std::optional<int> does_full_suspended_list_exist(std::string_view name);

struct ListIds {
    int status = 0;
    std::vector<std::string> ids;  // on success
    std::string error;             // the system error, on failure
};
// The on-disk names in the lists (suspended-lists) directory that hold the
// separator and whose domain part is one of `domains`: {1, names}; {1, {}}
// when the directory is missing; {0, {}, error} when it cannot be read.
ListIds get_list_ids_for_domains(const std::vector<std::string>& domains);
ListIds get_suspended_list_ids_for_domains(const std::vector<std::string>& domains);

}  // namespace Orvane::Mailman::Filesys
