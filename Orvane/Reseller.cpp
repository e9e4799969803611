/*
 * Answers which accounts are resellers and what they may do, from a cache that fills in two ways:
 * one account's line at a time, or the whole file at once. The single questions look in the cache
 * first and read the file for an account it does not know. Once the full list is loaded, it
 * settles every question, and the file is not read again until the cache is cleared.
 */
#include "Orvane/Reseller.hpp"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "Orvane/AcctUtils/Files.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Paths.hpp"

namespace Orvane::Reseller {
namespace {

constexpr std::array<std::string_view, 2> SYSTEM_RESELLERS = {"root", "orvane"};
constexpr std::string_view SUPERUSER = "root";
constexpr char COMMENT = '#';

struct State {
    std::map<std::string, Privileges> privs;
    std::map<std::string, int> exists;  // 1 found, 0 looked for without a readable file
    // Once true, privs is complete, so a name missing from it is no reseller.
    bool fully_loaded = false;
};

State& state() {
    static State s;
    return s;
}

std::string path() { return Paths::resolve(AcctUtils::Files::RESELLERS_FILE); }

// Blanks and line ends never belong to names.
std::string clean(std::string_view line) {
    std::string out;
    for (char c : line)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out.push_back(c);
    return out;
}

// (name, privileges) of a line; privileges empty when the line has none.
std::optional<std::pair<std::string, Privileges>> parse(std::string_view raw) {
    // Blanks go first, so " bob : acl, ,all" becomes "bob:acl,,all" and yields "bob" with "acl"
    // and "all"; empty items are dropped.
    std::string line = clean(raw);
    auto colon = line.find(':');
    if (colon == std::string::npos) return std::nullopt;
    std::string name = line.substr(0, colon);
    Privileges p;
    std::string_view rest = std::string_view(line).substr(colon + 1);
    while (!rest.empty()) {
        auto comma = rest.find(',');
        std::string_view one = rest.substr(0, comma);
        if (!one.empty()) p.emplace(one);
        // Without this stop, npos + 1 would wrap to 0, nothing would be removed and the loop would
        // not end.
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return std::make_pair(std::move(name), std::move(p));
}

// Hands f one line at a time, without its line end, until f returns false. The views point into
// text, so f must copy what it keeps. A final line end adds no empty line.
template <class F>
void each_line(std::string_view text, F&& f) {
    while (!text.empty()) {
        auto nl = text.find('\n');
        if (!f(text.substr(0, nl))) return;
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
}

void read_one(const std::string& account) {
    auto text = AcctUtils::Files::read_file(path());
    if (!text) {
        Debug::log_warn("Could not read the resellers file “" + path() + "”: " + std::strerror(errno));
        // The 0 keeps the single questions from trying the file again for this account.
        state().exists[account] = 0;
        return;
    }
    // The colon belongs to the prefix so that "bob" does not match the line of "bobby".
    std::string prefix = account + ":";
    each_line(*text, [&](std::string_view line) {
        if (!line.starts_with(prefix)) return true;
        auto parsed = parse(line);
        if (parsed && !parsed->second.empty()) {
            state().privs[account] = std::move(parsed->second);
            state().exists[account] = 1;
        }
        return false;
    });
}

bool known(const std::string& account) {
    return state().privs.contains(account) || state().exists.contains(account);
}

}  // namespace

int isreseller(std::string_view raw) {
    // No name counts as a reseller here, yet hasresellerpriv grants it nothing.
    if (raw.empty()) return 1;
    for (auto s : SYSTEM_RESELLERS)
        if (raw == s) return 1;
    std::string account(raw);
    auto& s = state();
    if (s.fully_loaded && !s.privs.contains(account)) return 0;
    if (!known(account)) read_one(account);
    auto e = s.exists.find(account);
    if (e != s.exists.end() && e->second == 1) return 1;
    auto p = s.privs.find(account);
    return p != s.privs.end() && !p->second.empty() ? 1 : 0;
}

int hasresellerpriv(std::string_view raw, std::string_view privilege) {
    if (raw.empty() || privilege.empty()) return 0;
    // Only root skips the lookup; the other system account needs its privileges listed in the
    // file.
    if (raw == SUPERUSER) return 1;
    std::string reseller(raw);
    auto& s = state();
    if (auto e = s.exists.find(reseller); e != s.exists.end() && e->second == 0) return 0;
    if (!s.privs.contains(reseller) && !s.fully_loaded) read_one(reseller);
    auto p = s.privs.find(reseller);
    if (p == s.privs.end()) return 0;
    return p->second.contains("all") || p->second.contains(std::string(privilege)) ? 1 : 0;
}

Privileges get_one_reseller_privs(std::string_view raw) {
    std::string reseller(raw);
    auto& s = state();
    if (!s.privs.contains(reseller) && !s.fully_loaded && !s.exists.contains(reseller)) read_one(reseller);
    auto p = s.privs.find(reseller);
    return p == s.privs.end() ? Privileges{} : p->second;
}

const std::map<std::string, Privileges>& getresellersaclhash() {
    static const std::map<std::string, Privileges> empty;
    auto& s = state();
    if (s.fully_loaded) return s.privs;
    struct stat st {};
    // A missing or unreadable file leaves fully_loaded false, so the next call tries again.
    if (::stat(path().c_str(), &st) != 0) return empty;
    auto text = AcctUtils::Files::read_file(path());
    if (!text) return empty;
    s.privs.clear();
    each_line(*text, [&](std::string_view line) {
        auto parsed = parse(line);
        // The mark is tested on the cleaned name, so an indented comment that contains a colon is
        // skipped too.
        if (!parsed || parsed->first.empty() || parsed->first.front() == COMMENT || parsed->second.empty())
            return true;
        s.privs[parsed->first] = std::move(parsed->second);
        return true;
    });
    s.fully_loaded = true;
    // This also overwrites a 0 left by an earlier failed read, which would otherwise make
    // hasresellerpriv refuse the account.
    for (const auto& [name, p] : s.privs) s.exists[name] = 1;
    return s.privs;
}

std::vector<std::string> getresellerslist() {
    std::vector<std::string> out;
    for (const auto& [name, p] : getresellersaclhash()) out.push_back(name);
    return out;
}

// A reference obtained from getresellersaclhash after a full load is to this same map, so its
// holder sees it emptied.
void _clear_cache() {
    auto& s = state();
    s.privs.clear();
    s.exists.clear();
    s.fully_loaded = false;
}

}  // namespace Orvane::Reseller
