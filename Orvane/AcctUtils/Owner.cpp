#include "Orvane/AcctUtils/Owner.hpp"

#include <array>

#include "Orvane/AcctUtils/Files.hpp"
#include "Orvane/AcctUtils/Hooks.hpp"
#include "Orvane/AcctUtils/Lookup/Webmail.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::AcctUtils::Owner {
namespace {

constexpr std::array<std::string_view, 3> SYSTEM_ACCOUNTS = {"root", "nobody", "orvane"};

struct State {
    std::map<std::string, std::string> owners;
    bool cache_is_set = false;
};

State& state() {
    static State s;
    return s;
}

bool account_name(std::string_view n) {
    if (n.empty() || n.front() == '.') return false;
    for (char c : n)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
              c == '-'))
            return false;
    return true;
}

}  // namespace

int build_trueuserowners_cache() {
    auto map = Files::load_map(Paths::resolve(Files::TRUEUSEROWNERS_FILE), Files::OWNER_SEPARATOR);
    auto& s = state();
    if (map)
        for (auto& [k, v] : *map) s.owners[k] = v;
    s.cache_is_set = true;
    return 1;
}

void clearcache() {
    state().owners.clear();
    state().cache_is_set = false;
}

std::optional<std::string> getowner(std::string_view raw) {
    if (raw.empty()) {
        Debug::log_warn("getowner needs an account name.");
        return std::nullopt;
    }
    for (auto s : SYSTEM_ACCOUNTS)
        if (raw == s) return DEFAULT_OWNER;
    std::string account(raw);
    const auto& hooks = Hooks::get();
    if (Lookup::Webmail::is_strict_webmail_user(account)) {
        try {
            account = hooks.get_system_user(account);
        } catch (...) {
            return std::string();
        }
        if (account.empty()) return std::string();
    }
    if (!account_name(account)) return std::string();

    auto& s = state();
    if (!s.cache_is_set && !hooks.has_readable_ovuser_file(account)) build_trueuserowners_cache();
    if (auto it = s.owners.find(account); it != s.owners.end()) return it->second;
    if (!hooks.has_readable_ovuser_file(account)) return DEFAULT_OWNER;

    auto data = hooks.loadovuserfile(account);
    if (!data || !data->is_object()) return DEFAULT_OWNER;
    std::string owner = data->contains("OWNER") ? Value::to_text((*data)["OWNER"]) : "";
    if (owner.empty()) owner = DEFAULT_OWNER;
    s.owners[account] = owner;
    return owner;
}

}  // namespace Orvane::AcctUtils::Owner
