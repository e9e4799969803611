#include "Orvane/AcctUtils/Lookup/Webmail.hpp"

namespace Orvane::AcctUtils::Lookup::Webmail {
namespace {

int shape(std::string_view name, std::string_view separators, std::string_view forbidden) {
    if (name.size() <= 4) return 0;
    std::size_t seps = 0, ats = 0;
    for (char c : name) {
        if (separators.find(c) != std::string_view::npos) ++seps;
        if (c == '@') ++ats;
        if (forbidden.find(c) != std::string_view::npos) return 0;
    }
    if (seps != 1 || ats > 1) return 0;
    auto bad = [&](char c) { return c == '.' || separators.find(c) != std::string_view::npos; };
    std::size_t n = name.size();
    if (bad(name.front()) || bad(name.back())) return 0;
    if (separators.find(name[n - 2]) != std::string_view::npos || separators.find(name[n - 3]) != std::string_view::npos)
        return 0;
    return 1;
}

}  // namespace

int is_webmail_user(std::string_view name) { return shape(name, "@+%:", std::string_view("\0\n\r", 3)); }

int is_strict_webmail_user(std::string_view name) {
    return shape(name, "@", std::string_view("+%: \t/\\\0\n\r", 11));
}

std::string normalize_webmail_user(std::string_view name) {
    std::string out(name);
    for (auto& c : out)
        if (c == '+' || c == '%' || c == ':') c = '@';
    return out;
}

std::pair<std::string, std::string> normalize_webmail_user_parts(std::string_view name) {
    std::string n = normalize_webmail_user(name);
    auto at = n.find('@');
    if (at == std::string::npos) return {n, ""};
    return {n.substr(0, at), n.substr(at + 1)};
}

}  // namespace Orvane::AcctUtils::Lookup::Webmail
