#include "Orvane/Validate/EmailRFC.hpp"

#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/WildcardDomain/Tiny.hpp"

namespace Orvane::Validate::EmailRFC {
namespace {

constexpr std::string_view RESERVED_HOST = "localhost";
constexpr std::string_view ATEXT_MARKS = "!#$%&'*+-/=?^_`{|}~";
constexpr std::string_view SCRUB_LOCAL_KEEP = "!#$%&'*+-/=?^_`{|}~.";
constexpr std::string_view SCRUB_DOMAIN_KEEP = "-.";

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// One or more labels ([alnum]([alnum-]*[alnum])?) joined by dots.
bool labels(std::string_view d, std::size_t min_labels) {
    std::size_t count = 0, start = 0;
    for (;;) {
        auto dot = d.find('.', start);
        std::string_view l = d.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (l.empty() || !is_alnum(l.front()) || !is_alnum(l.back())) return false;
        for (char c : l)
            if (!is_alnum(c) && c != '-') return false;
        ++count;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return count >= min_labels;
}

bool trim_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

bool has_email_separator(std::string_view text) { return text.find('@') != std::string_view::npos; }

bool is_localpart_valid(std::string_view s) {
    if (s.empty() || s.front() == '.' || s.back() == '.') return false;
    char prev = 0;
    for (char c : s) {
        if (c == '.') {
            if (prev == '.') return false;
        } else if (!is_alnum(c) && ATEXT_MARKS.find(c) == std::string_view::npos) {
            return false;
        }
        prev = c;
    }
    return true;
}

bool is_domain_valid(std::string_view domain) {
    if (domain.empty() || WildcardDomain::Tiny::is_wildcard_domain(domain)) return false;
    return labels(domain, 1);
}

bool is_domain_valid_remote(std::string_view domain) {
    if (domain.empty() || !labels(domain, 2)) return false;
    return normalize(domain) != RESERVED_HOST;
}

std::optional<NameAndDomain> get_name_and_domain(std::string_view address) {
    auto at = address.find('@');
    if (at == std::string_view::npos) return std::nullopt;
    auto part = [](std::string_view p) -> std::optional<std::string> {
        if (p.empty() || p == "0") return std::nullopt;
        return std::string(p);
    };
    return NameAndDomain{part(address.substr(0, at)), part(address.substr(at + 1))};
}

bool is_valid(std::string_view address) {
    auto parts = get_name_and_domain(address);
    if (!parts || !parts->name || !parts->domain) return false;
    return is_localpart_valid(*parts->name) && is_domain_valid(*parts->domain);
}

bool is_valid_remote(std::string_view address) {
    auto parts = get_name_and_domain(address);
    if (!parts || !parts->name || !parts->domain) return false;
    return is_localpart_valid(*parts->name) && is_domain_valid_remote(*parts->domain);
}

void is_valid_remote_or_die(std::string_view address) {
    ErrnoGuard keep;
    if (is_valid_remote(address)) return;
    throw Exception::InvalidParameter("“[_1]” is not a valid email address.", {std::string(address)});
}

std::string normalize(std::string_view address) {
    std::string out;
    out.reserve(address.size());
    for (char c : address)
        if (c != '\0') out.push_back(c);
    std::size_t b = 0, e = out.size();
    while (b < e && trim_space(out[b])) ++b;
    while (e > b && trim_space(out[e - 1])) --e;
    out = out.substr(b, e - b);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

std::optional<std::string> scrub(std::string_view address) {
    std::string n = normalize(address);
    std::string squeezed;
    for (char c : n)
        if (!(c == '.' && !squeezed.empty() && squeezed.back() == '.')) squeezed.push_back(c);
    auto parts = get_name_and_domain(squeezed);
    if (!parts || !parts->name || !parts->domain) return std::nullopt;
    auto keep = [](const std::string& s, std::string_view marks) {
        std::string out;
        for (char c : s)
            if (is_alnum(c) || marks.find(c) != std::string_view::npos) out.push_back(c);
        return out;
    };
    return keep(*parts->name, SCRUB_LOCAL_KEEP) + "@" + keep(*parts->domain, SCRUB_DOMAIN_KEEP);
}

}  // namespace Orvane::Validate::EmailRFC
