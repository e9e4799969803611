#include "Orvane/AccessIds/Utils.hpp"

#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <sstream>

#include "Orvane/Debug.hpp"
#include "Orvane/PwCache.hpp"

namespace Orvane::AccessIds::Utils {
namespace {

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::string join(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) {
        if (!out.empty()) out += ' ';
        out += s;
    }
    return out;
}

std::string groups_text() {
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> g(static_cast<std::size_t>(std::max(n, 0)));
    if (n > 0) ::getgroups(n, g.data());
    std::string out;
    for (gid_t x : g) out += " " + std::to_string(x);
    return out;
}

void check_digits(const std::string& id) {
    if (!PwCache::is_uid_text(id)) Debug::log_die("The id “" + id + "” is not a string of digits.");
}

}  // namespace

std::string egid_text() {
    std::string g = groups_text();
    return std::to_string(::getegid()) + (g.empty() ? " " + std::to_string(::getegid()) : g);
}
std::string rgid_text() {
    std::string g = groups_text();
    return std::to_string(::getgid()) + (g.empty() ? " " + std::to_string(::getgid()) : g);
}
std::string ruid_text() { return std::to_string(::getuid()); }
std::string euid_text() { return std::to_string(::geteuid()); }

int validate_var_set(const std::string& name, const std::string& desired, const std::string& new_value,
                     const std::string& old_value) {
    bool match;
    auto got = words(new_value);
    if (got.size() > 1) {
        auto want = words(desired);
        match = !want.empty() && want.front() == got.front();
        std::vector<std::string> want_rest(want.empty() ? want.end() : want.begin() + 1, want.end());
        std::vector<std::string> got_rest(got.begin() + 1, got.end());
        if (match && !want_rest.empty() && !got_rest.empty()) {
            if (want_rest.size() == 1 && got_rest.size() == 1) {
                match = want_rest[0] == got_rest[0];
            } else {
                std::set<std::string> w(want_rest.begin(), want_rest.end()), g(got_rest.begin(), got_rest.end());
                std::vector<std::string> ws(w.begin(), w.end()), gs(g.begin(), g.end());
                match = gs.size() >= ws.size() && std::equal(ws.begin(), ws.end(), gs.begin());
            }
        }
    } else {
        match = desired == new_value;
    }
    if (match) return 1;
    const std::string error = std::strerror(errno);
    std::string msg = "The system failed to set the " + name + " to “" + desired + "” (" + error + ")";
    if (!old_value.empty()) msg += "; it was “" + old_value + "”";
    Debug::log_die(msg + ".");
}

int set_egid(const std::vector<std::string>& gids_in) {
    if (gids_in.empty()) Debug::log_die("No group id was given to set as the effective group id.");
    for (const auto& g : gids_in) check_digits(g);
    std::vector<std::string> gids;
    if (gids_in.size() > 1) {
        for (const auto& g : gids_in)
            if (std::find(gids.begin(), gids.end(), g) == gids.end()) gids.push_back(g);
    } else {
        gids = gids_in;
    }
    const std::string old = egid_text();
    const std::string desired = gids.front() + " " + join(gids);
    std::vector<gid_t> list;
    for (const auto& g : gids) list.push_back(static_cast<gid_t>(std::stoul(g)));
    ::setgroups(list.size(), list.data());
    ::setegid(list.front());
    const std::string now = egid_text();
    if (now == desired) return 1;
    return validate_var_set(EGID_NAME, desired, now, old);
}

int set_rgid(const std::vector<std::string>& gids) {
    if (gids.size() != 1) Debug::log_die("Exactly one group id must be given to set as the real group id.");
    check_digits(gids.front());
    const std::string old = std::to_string(::getgid());
    ::setregid(static_cast<gid_t>(std::stoul(gids.front())), static_cast<gid_t>(-1));
    const std::string now = std::to_string(::getgid());
    if (now == gids.front()) return 1;
    return validate_var_set(RGID_NAME, gids.front(), now, old);
}

int set_euid(const std::string& uid) {
    check_digits(uid);
    const std::string old = euid_text();
    ::seteuid(static_cast<uid_t>(std::stoul(uid)));
    const std::string now = euid_text();
    if (now == uid) return 1;
    return validate_var_set(EUID_NAME, uid, now, old);
}

int set_ruid(const std::string& uid) {
    check_digits(uid);
    const std::string old = ruid_text();
    ::setreuid(static_cast<uid_t>(std::stoul(uid)), static_cast<uid_t>(-1));
    const std::string now = ruid_text();
    if (now == uid) return 1;
    return validate_var_set(RUID_NAME, uid, now, old);
}

}  // namespace Orvane::AccessIds::Utils
