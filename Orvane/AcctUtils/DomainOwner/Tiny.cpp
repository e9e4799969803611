#include "Orvane/AcctUtils/DomainOwner/Tiny.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "Orvane/AcctUtils/Files.hpp"
#include "Orvane/AcctUtils/Hooks.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::AcctUtils::DomainOwner::Tiny {
namespace {

struct State {
    std::map<std::string, OwnerAndReason> owners;
    std::map<std::string, std::string> true_domains;
    bool cache_is_set = false;
};

State& state() {
    static State s;
    return s;
}

bool domain_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_' || c == '*';
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

OwnerAndReason remember(const std::string& domain, std::string owner, const char* reason) {
    OwnerAndReason r{std::move(owner), reason};
    state().owners[domain] = r;
    return r;
}

bool readable_or_root(const std::string& path) { return ::geteuid() == 0 || ::access(path.c_str(), R_OK) == 0; }

std::optional<OwnerAndReason> by_valiases(const std::string& domain) {
    struct stat st {};
    std::string file = Paths::resolve(std::string(Files::VALIASES_DIR) + "/" + domain);
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid == 0) return std::nullopt;
    auto name = PwCache::getpwuid_name(st.st_uid);
    if (!name || !Hooks::get().has_ovuser_file(*name)) return std::nullopt;
    return remember(domain, *name, REASON_VALIASES);
}

std::optional<OwnerAndReason> by_domain_files(const std::string& domain) {
    for (const char* f : {Files::TRUEUSERDOMAINS_FILE, Files::USERDOMAINS_FILE}) {
        std::string path = Paths::resolve(f);
        if (!readable_or_root(path)) continue;
        auto owner = Files::lookup_key(path, domain);
        if (owner && !owner->empty()) return remember(domain, *owner, REASON_DOMAIN_FILES);
    }
    return std::nullopt;
}

std::optional<OwnerAndReason> by_own_data(const std::string& domain) {
    auto me = PwCache::getpwuid_name(::geteuid());
    if (!me || !Hooks::get().has_readable_ovuser_file(*me)) return std::nullopt;
    auto data = Hooks::get().loadovuserfile(*me);
    if (!data || !data->is_object()) return std::nullopt;
    bool listed = data->contains("DOMAIN") && Value::to_text((*data)["DOMAIN"]) == domain;
    if (!listed && data->contains("DOMAINS") && (*data)["DOMAINS"].is_array()) {
        const auto& list = (*data)["DOMAINS"];
        listed = std::any_of(list.begin(), list.end(), [&](const auto& d) { return Value::to_text(d) == domain; });
    }
    if (!listed) return std::nullopt;
    return remember(domain, *me, REASON_OWN_DATA);
}

OwnerAndReason find_owner(std::string_view raw, const Options& options) {
    const OwnerAndReason fallback{DEFAULT_USER_TO_RETURN, ""};
    if (!is_lookup_safe(raw)) return fallback;
    std::string domain = lower(raw);
    auto& s = state();
    if (auto it = s.owners.find(domain); it != s.owners.end()) return it->second;
    if (s.cache_is_set) return fallback;
    if (auto r = by_valiases(domain)) return *r;
    if (!options.skiptruelookup)
        if (auto r = by_domain_files(domain)) return *r;
    if (::geteuid() != 0)
        if (auto r = by_own_data(domain)) return *r;
    return fallback;
}

OwnerAndReason apply_default(OwnerAndReason r, const Options& options) {
    if (r.owner == DEFAULT_USER_TO_RETURN && options.default_owner) return {*options.default_owner, ""};
    return r;
}

}  // namespace

bool is_lookup_safe(std::string_view domain) {
    if (domain.size() < 3 || domain.size() > 255 || domain.front() == '.') return false;
    if (domain.find("..") != std::string_view::npos) return false;
    return std::all_of(domain.begin(), domain.end(), domain_char);
}

std::string getdomainowner(std::string_view domain, const Options& options) {
    return apply_default(find_owner(domain, options), options).owner;
}

OwnerAndReason getdomainowner_with_reason(std::string_view domain, const Options& options) {
    return apply_default(find_owner(domain, options), options);
}

int domain_has_owner(std::string_view domain) {
    Options o;
    o.skiptruelookup = true;
    return find_owner(domain, o).owner != DEFAULT_USER_TO_RETURN ? 1 : 0;
}

const std::map<std::string, OwnerAndReason>& build_domain_cache() {
    auto map = Hooks::get().loaduserdomains(false);
    auto& s = state();
    s.owners.clear();
    for (auto& [domain, owner] : map) s.owners[lower(domain)] = {owner, ""};
    s.cache_is_set = true;
    return s.owners;
}

const std::map<std::string, std::string>& build_truedomain_cache() {
    auto map = Hooks::get().loaduserdomains(true);
    state().true_domains = std::map<std::string, std::string>(map.begin(), map.end());
    return state().true_domains;
}

int clearcache() {
    auto& s = state();
    s.cache_is_set = false;
    s.owners.clear();
    s.true_domains.clear();
    return 1;
}

const std::map<std::string, OwnerAndReason>& get_cache() { return state().owners; }

}  // namespace Orvane::AcctUtils::DomainOwner::Tiny
