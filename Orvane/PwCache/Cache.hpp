// Orvane::PwCache::Cache: the process-wide maps of the password cache.
//
// The entry map holds password-database entries under keys "0:name" and
// "2:uid"; the home-directory map holds what gethomedir answered. A forked
// child starts with a copy; pwmksafecache wipes every cached hash before a
// process gives up its privileges.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace Orvane::PwCache {

// The placeholder that replaces a wiped hash.
inline constexpr const char* SAFE_PLACEHOLDER = "x";

// One password-database entry (the 13 slots, in order).
struct Entry {
    std::string name;          // 0
    std::string passwd;        // 1: passwd field, or the shadow hash
    uid_t uid = 0;             // 2
    gid_t gid = 0;             // 3
    std::string quota;         // 4 (always empty)
    std::string comment;       // 5 (always empty)
    std::string gecos;         // 6
    std::string dir;           // 7
    std::string shell;         // 8
    std::int64_t expire = -1;  // 9: shadow field 6, or -1
    std::int64_t change = -1;  // 10: shadow field 3 (last change day), or -1
    std::int64_t passwd_mtime = 0;  // 11
    std::int64_t shadow_mtime = 0;  // 12 (= 11 when the shadow was not read)
    // Whether the shadow file was consulted for this entry (its fields are
    // those of the shadow, or the shadow has no line for the account).
    bool shadow_read = false;
    // The password file's own field 2, served to callers that get no hash.
    std::string passwd_field;

    // The 13 slots as a list.
    nlohmann::json to_list() const;
};

struct CacheEntry {
    std::int64_t cachetime = 0;   // the entry's passwd_mtime
    std::int64_t hcachetime = 0;  // the entry's shadow_mtime
    Entry contents;
};

using EntryMap = std::map<std::string, CacheEntry>;

}  // namespace Orvane::PwCache

namespace Orvane::PwCache::Cache {

const EntryMap& get_cache();
const std::map<std::string, std::string>& get_homedir_cache();

// Empties both maps and sets pwcache_inited to 0.
void clear();
// Deletes the entry under `key` and returns it.
std::optional<CacheEntry> remove_key(const std::string& key);
// The entry map's content becomes `map`.
void replace(EntryMap map);
// Sets PWCACHE_IS_SAFE when a flag is given; returns it.
bool is_safe(std::optional<bool> flag = std::nullopt);
// Wipes the bytes of every cached hash and puts SAFE_PLACEHOLDER in its
// place, unless the cache is already safe; then marks it safe.
void pwmksafecache();
// 1 after the first entry was stored, 0 after clear.
int pwcache_inited();

// For the lookups: store an entry, and the home-directory map.
void store(const std::string& key, CacheEntry entry);
EntryMap& mutable_cache();
std::map<std::string, std::string>& mutable_homedir_cache();

}  // namespace Orvane::PwCache::Cache
