#include "Orvane/Validate/IP/v4.hpp"

namespace Orvane::Validate::IP::v4 {
namespace {

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

bool is_valid_ipv4(std::string_view text) {
    if (text.empty() || text == "0") return false;
    int part = 0;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = text.find('.', start);
        std::string_view field = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        ++part;
        if (part > 4 || !all_digits(field) || field.size() > 3) return false;
        if (field.size() > 1 && field[0] == '0') return false;
        int value = 0;
        for (char c : field) value = value * 10 + (c - '0');
        if (value > 255 || (part == 1 && value == 0)) return false;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return part == 4;
}

bool is_valid_cidr4(std::string_view text) {
    auto slash = text.find('/');
    if (text.empty() || slash == std::string_view::npos) return false;
    std::string_view mask = text.substr(slash + 1);
    if (!all_digits(mask) || mask.size() > 2) return false;
    int m = 0;
    for (char c : mask) m = m * 10 + (c - '0');
    return m > 0 && m <= 32 && is_valid_ipv4(text.substr(0, slash));
}

}  // namespace Orvane::Validate::IP::v4
