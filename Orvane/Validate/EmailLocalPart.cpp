#include "Orvane/Validate/EmailLocalPart.hpp"

#include <set>

namespace Orvane::Validate::EmailLocalPart {
namespace {

constexpr std::string_view RESERVED[] = {
    "root",       "postmaster", "abuse",   "mailer-daemon", "nobody",    "hostmaster", "webmaster", "noc",
    "security",   "admin",      "orvane",  "daemon",        "uucp",      "news",       "usenet"};

bool mailbox_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$-=?^_{}~").find(c) != std::string_view::npos;
}

const std::set<std::string, std::less<>>& reserved_set() {
    static const std::set<std::string, std::less<>> s(std::begin(RESERVED), std::end(RESERVED));
    return s;
}

}  // namespace

bool is_valid(std::string_view s) {
    if (s.empty() || s.front() == '.' || s.back() == '.') return false;
    char prev = 0;
    for (char c : s) {
        if (c == '.') {
            if (prev == '.') return false;
        } else if (!mailbox_char(c)) {
            return false;
        }
        prev = c;
    }
    return true;
}

std::optional<std::pair<std::string, std::string>> get_name_and_domain(std::string_view name) {
    auto at = name.find('@');
    if (at == std::string_view::npos) return std::nullopt;
    return std::make_pair(std::string(name.substr(0, at)), std::string(name.substr(at + 1)));
}

bool is_reserved(std::string_view local_part) { return reserved_set().contains(local_part); }

std::vector<std::string> list_reserved_localparts() { return {reserved_set().begin(), reserved_set().end()}; }

}  // namespace Orvane::Validate::EmailLocalPart
