// Orvane::ConfigFiles: where the panel's configuration files live.
//
// The locations are production paths; callers resolve them through
// Orvane::Paths (the *_path() helpers do it for them). Account names become
// path components only through orvane_user_file(), which refuses every name
// that is not a plain file name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Orvane::ConfigFiles {

// The installation's settings directory.
inline constexpr const char* orvane_root_dir = "/var/orvane";
// The server-wide settings file ("name=value" lines) and its JSON cache.
inline constexpr const char* orvane_config_file = "/var/orvane/orvane.config";
inline constexpr const char* orvane_config_cache_file = "/var/orvane/orvane.config.cache";
// One account data file per account.
inline constexpr const char* orvane_users = "/var/orvane/users";
// The parsed-account caches. The leading dot keeps it apart from every
// account file: no account name may begin with a dot.
inline constexpr const char* orvane_users_cache = "/var/orvane/users/.cache";

// The mailing-list manager's installation (its lists, archives, ...).
inline constexpr const char* MAILMAN_ROOT = "/var/orvane/mailman";
// The domain forwarders: one file per domain ("<VDOMAINALIASES_DIR>/<domain>")
// of "source: destination" lines.
inline constexpr const char* VDOMAINALIASES_DIR = "/etc/vdomainaliases";
// The mail server's per-domain filter files ("<VFILTERS_DIR>/<domain>").
inline constexpr const char* VFILTERS_DIR = "/var/orvane/vfilters";

// The same, resolved under the installation root.
std::string orvane_config_file_path();
std::string orvane_config_cache_file_path();
std::string orvane_users_path();
std::string orvane_users_cache_path();

// True when `user` can stand as a file name in the accounts directory: not
// empty, no '/', no NUL, not "." or "..", no leading dot, at most 255 bytes.
// Never throws.
bool is_safe_user_file_name(std::string_view user) noexcept;

// The resolved account data file (and the cache file) of `user`, or nothing
// when the name is not a safe file name. Never throws (but std::bad_alloc).
std::optional<std::string> orvane_user_file(std::string_view user);
std::optional<std::string> orvane_user_cache_file(std::string_view user);

}  // namespace Orvane::ConfigFiles
