// Orvane::PwCache::Helpers: where the password files lie, the cache's
// warnings, and the optional outside provider of entries.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Orvane/PwCache/Cache.hpp"

namespace Orvane::PwCache::Helpers {

inline constexpr const char* SYSTEM_CONF_DIR = "/etc";
inline constexpr const char* PRODUCT_CONF_DIR = "/var/orvane";

// The directories, resolved under the installation root.
std::string default_conf_dir();
std::string default_product_dir();
// <conf dir>/passwd and <conf dir>/shadow.
std::string passwd_file();
std::string shadow_file();

// Logs a warning (with a call-stack trace). Keeps errno.
void warn(std::string_view message);

// An outside provider answers lookups by cache key ("0:name", "2:uid") in
// place of the files; nothing in this system installs one.
using Provider = std::function<std::optional<CacheEntry>(const std::string& key)>;
void init(Provider provider, bool skip_uid_cache = false);
bool istied();
std::optional<Provider> tiedto();
void tiedto(Provider provider);
void deinit();
void no_uid_cache();
void uid_cache();
bool skip_uid_cache();

}  // namespace Orvane::PwCache::Helpers
