#include "Orvane/PwCache/Cache.hpp"

#include <openssl/crypto.h>

namespace Orvane::PwCache {

nlohmann::json Entry::to_list() const {
    return nlohmann::json::array({name, passwd, uid, gid, quota, comment, gecos, dir, shell, expire, change,
                                  passwd_mtime, shadow_mtime});
}

}  // namespace Orvane::PwCache

namespace Orvane::PwCache::Cache {
namespace {

struct State {
    EntryMap entries;
    std::map<std::string, std::string> homedirs;
    int inited = 0;
    bool safe = true;
};

State& state() {
    static State s;
    return s;
}

void wipe(std::string& s) {
    if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
    s.clear();
}

}  // namespace

const EntryMap& get_cache() { return state().entries; }
const std::map<std::string, std::string>& get_homedir_cache() { return state().homedirs; }
EntryMap& mutable_cache() { return state().entries; }
std::map<std::string, std::string>& mutable_homedir_cache() { return state().homedirs; }

void clear() {
    auto& s = state();
    for (auto& [key, e] : s.entries) wipe(e.contents.passwd);
    s.entries.clear();
    s.homedirs.clear();
    s.inited = 0;
    s.safe = true;
}

std::optional<CacheEntry> remove_key(const std::string& key) {
    auto& m = state().entries;
    auto it = m.find(key);
    if (it == m.end()) return std::nullopt;
    CacheEntry e = std::move(it->second);
    m.erase(it);
    return e;
}

void replace(EntryMap map) {
    auto& s = state();
    for (auto& [key, e] : s.entries) wipe(e.contents.passwd);
    s.entries = std::move(map);
    s.safe = false;  // the new content may hold hashes
}

bool is_safe(std::optional<bool> flag) {
    if (flag) state().safe = *flag;
    return state().safe;
}

void pwmksafecache() {
    auto& s = state();
    if (s.safe) return;
    for (auto& [key, e] : s.entries) {
        wipe(e.contents.passwd);
        e.contents.passwd = SAFE_PLACEHOLDER;
        e.contents.passwd_field = SAFE_PLACEHOLDER;
        e.contents.shadow_read = false;
    }
    s.safe = true;
}

int pwcache_inited() { return state().inited; }

void store(const std::string& key, CacheEntry entry) {
    auto& s = state();
    auto it = s.entries.find(key);
    if (it != s.entries.end()) wipe(it->second.contents.passwd);
    if (entry.contents.shadow_read) s.safe = false;
    s.entries[key] = std::move(entry);
    s.inited = 1;
}

}  // namespace Orvane::PwCache::Cache
