// Orvane::AcctUtils::Files: the system files that map domains and accounts
// to their owners, and the small readers the account lookups share.
//
// Every location is resolved under the installation root.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Orvane::AcctUtils::Files {

// "domain: account" lines.
inline constexpr const char* USERDOMAINS_FILE = "/etc/userdomains";
inline constexpr const char* TRUEUSERDOMAINS_FILE = "/etc/trueuserdomains";
// "account: owner" lines.
inline constexpr const char* TRUEUSEROWNERS_FILE = "/etc/trueuserowners";
inline constexpr std::string_view OWNER_SEPARATOR = ": ";
// One file per domain, owned by the domain's account.
inline constexpr const char* VALIASES_DIR = "/etc/valiases";
// One marker file per suspended account.
inline constexpr const char* SUSPENDED_DIR = "/var/orvane/suspended";
// "reseller:priv,priv" lines.
inline constexpr const char* RESELLERS_FILE = "/var/orvane/resellers";

// The value of the line whose key (the text before the first ':') is `key`,
// trimmed of blanks; nullopt when there is none or the file cannot be read.
// A key with ':', CR, LF or NUL finds nothing. Never throws.
std::optional<std::string> lookup_key(const std::string& path, std::string_view key);

// Every "key<separator>value" line of a file, blanks around both trimmed,
// empty keys and '#' lines skipped; nullopt when the file cannot be read.
std::optional<std::map<std::string, std::string>> load_map(const std::string& path, std::string_view separator);

// The whole file; nullopt when it cannot be opened or read (errno kept).
std::optional<std::string> read_file(const std::string& path);

}  // namespace Orvane::AcctUtils::Files
