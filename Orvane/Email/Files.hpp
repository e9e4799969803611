// Orvane::Email::Files: where a panel account keeps the per-domain files of
// its mail accounts.
//
// Each domain of the account has a mail configuration directory,
//   HOME/etc/DOMAIN          (HOME/etc itself for the empty domain)
// holding three colon-separated files of one line per mail account:
//   passwd   local part, a placeholder ("x"), uid, gid, gecos, mailbox, shell
//   shadow   local part, crypt(3) hash, day of last change, fixed tail
//   quota    local part, quota in bytes (no line: no limit)
// The hash of an account is the second field of its line in `shadow`; the
// `passwd` line never carries it.
//
// HOME is the account's home directory as the caller holds it (a production
// path is resolved through Orvane::Paths by the caller, or by the _under
// forms below). Every function refuses a domain that cannot stand as one path
// component: Validate::InvalidNodeName ("", ".", "..", '/', NUL), so an
// unchecked domain never leaves the configuration directory.
#pragma once

#include <string>
#include <string_view>

namespace Orvane::Email::Files {

// The directory below the home that holds the domains' directories.
inline constexpr std::string_view CONFIG_DIR = "etc";
inline constexpr std::string_view PASSWD_FILE = "passwd";
inline constexpr std::string_view SHADOW_FILE = "shadow";
inline constexpr std::string_view QUOTA_FILE = "quota";
// The placeholder kept in the second field of a `passwd` line.
inline constexpr std::string_view PASSWD_PLACEHOLDER = "x";

// HOME/etc/DOMAIN, or HOME/etc for an empty domain. Throws
// Validate::InvalidNodeName for a domain that is not one path component.
std::string config_dir(std::string_view home, std::string_view domain);

// The three files of a domain (same rule for the domain).
std::string passwd_file(std::string_view home, std::string_view domain);
std::string shadow_file(std::string_view home, std::string_view domain);
std::string quota_file(std::string_view home, std::string_view domain);

// The same, for a home given as a production path: resolved under the
// installation root (Orvane::Paths::resolve).
std::string config_dir_under(std::string_view home, std::string_view domain);
std::string passwd_file_under(std::string_view home, std::string_view domain);
std::string shadow_file_under(std::string_view home, std::string_view domain);
std::string quota_file_under(std::string_view home, std::string_view domain);

}  // namespace Orvane::Email::Files
