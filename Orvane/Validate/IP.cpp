#include "Orvane/Validate/IP.hpp"

#include <vector>

namespace Orvane::Validate::IP {
namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::vector<std::string_view> split_keep_empty(std::string_view text, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        auto pos = text.find(sep, start);
        if (pos == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

// Leading octets of an IPv4 address: "1", "1.2", "1.2.3" (or a full address).
bool is_ipv4_fragment(std::string_view text) {
    auto fields = split_keep_empty(text, '.');
    if (fields.empty() || fields.size() > 4) return false;
    if (fields.size() == 4) return v4::is_valid_ipv4(text);
    for (auto f : fields) {
        if (f.empty() || f.size() > 3) return false;
        int v = 0;
        for (char c : f) {
            if (!is_digit(c)) return false;
            v = v * 10 + (c - '0');
        }
        if (v > 255 || (f.size() > 1 && f[0] == '0')) return false;
    }
    return true;
}

}  // namespace

bool is_valid_ipv6(std::string_view text) {
    if (text.empty()) return false;
    if (text.front() == ':' && (text.size() < 2 || text[1] != ':')) return false;
    if (text.back() == ':' && (text.size() < 2 || text[text.size() - 2] != ':')) return false;
    auto fields = split_keep_empty(text, ':');
    if (fields.size() > 1 && fields.front().empty()) fields.erase(fields.begin());
    if (fields.size() > 1 && fields.back().empty()) fields.pop_back();
    std::size_t limit = 8;
    if (!fields.empty() && fields.back().find('.') != std::string_view::npos) {
        if (!v4::is_valid_ipv4(fields.back())) return false;
        fields.pop_back();
        limit = 6;
    }
    int compressions = 0;
    for (auto f : fields) {
        if (f.empty()) {
            if (++compressions > 1) return false;
            continue;
        }
        if (f.size() > 4) return false;
        for (char c : f)
            if (!is_hex(c)) return false;
    }
    if (compressions) return !fields.empty() && fields.size() <= limit;
    return fields.size() == limit;
}

bool is_valid_ipv6_prefix(std::string_view text) {
    auto slash = text.find('/');
    if (text.empty() || slash == std::string_view::npos) return false;
    std::string_view len = text.substr(slash + 1);
    if (len.empty() || len.size() > 3) return false;
    int n = 0;
    for (char c : len) {
        if (!is_digit(c)) return false;
        n = n * 10 + (c - '0');
    }
    return n > 0 && n <= 128 && is_valid_ipv6(text.substr(0, slash));
}

bool is_valid_ip(std::string_view text) {
    return text.find(':') != std::string_view::npos ? is_valid_ipv6(text) : v4::is_valid_ipv4(text);
}

std::optional<int> ip_version(std::string_view text) {
    if (v4::is_valid_ipv4(text)) return 4;
    if (is_valid_ipv6(text)) return 6;
    return std::nullopt;
}

bool is_valid_ip_cidr_or_prefix(std::string_view text) {
    if (text.empty()) return false;
    bool has_mask = text.find('/') != std::string_view::npos;
    if (text.find(':') != std::string_view::npos) return has_mask ? is_valid_ipv6_prefix(text) : is_valid_ipv6(text);
    return has_mask ? v4::is_valid_cidr4(text) : v4::is_valid_ipv4(text);
}

bool is_valid_ip_range_cidr_or_prefix(std::string_view text) {
    if (text.empty() || text == "0") return false;
    if (is_valid_ip_cidr_or_prefix(text)) return true;
    auto dash = text.find('-');
    if (dash == std::string_view::npos) return false;
    std::string_view from = text.substr(0, dash), to = text.substr(dash + 1);
    if (from.empty() || to.empty()) return false;
    if (v4::is_valid_ipv4(from)) return is_ipv4_fragment(to);
    if (v4::is_valid_ipv4(to)) return is_ipv4_fragment(from);
    return is_valid_ipv6(from) && is_valid_ipv6(to);
}

}  // namespace Orvane::Validate::IP
