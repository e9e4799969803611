#include "Orvane/Value.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace Orvane::Value {

bool is_true(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return false;
        case json::value_t::boolean: return v.get<bool>();
        case json::value_t::number_integer: return v.get<std::int64_t>() != 0;
        case json::value_t::number_unsigned: return v.get<std::uint64_t>() != 0;
        case json::value_t::number_float: return v.get<double>() != 0.0;
        case json::value_t::string: {
            const auto& s = v.get_ref<const std::string&>();
            return !(s.empty() || s == "0");
        }
        default: return true;
    }
}

std::string number_text(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Inf" : "-Inf";
    if (d == std::trunc(d) && std::fabs(d) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", d);
        return std::string(buf) == "-0" ? "0" : buf;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    return buf;
}

std::string to_text(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "";
        case json::value_t::boolean: return v.get<bool>() ? "1" : "";
        case json::value_t::number_integer: return std::to_string(v.get<std::int64_t>());
        case json::value_t::number_unsigned: return std::to_string(v.get<std::uint64_t>());
        case json::value_t::number_float: return number_text(v.get<double>());
        case json::value_t::string: return v.get<std::string>();
        default: return v.dump(-1, ' ', false, json::error_handler_t::replace);
    }
}

double to_number(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' ||
                            s[i] == '\f' || s[i] == '\v'))
        ++i;
    std::size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) {
        // "Inf"/"NaN" prefixes are numbers too.
        std::string_view rest = s.substr(start);
        std::size_t sign = (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) ? 1 : 0;
        auto word = rest.substr(sign);
        auto starts = [&](std::string_view w) {
            if (word.size() < w.size()) return false;
            for (std::size_t k = 0; k < w.size(); ++k)
                if ((word[k] | 0x20) != w[k]) return false;
            return true;
        };
        if (starts("inf")) return (sign && rest[0] == '-') ? -INFINITY : INFINITY;
        if (starts("nan")) return NAN;
        return 0.0;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && s[j] >= '0' && s[j] <= '9') {
            while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
            i = j;
        }
    }
    std::string text(s.substr(start, i - start));
    return std::strtod(text.c_str(), nullptr);
}

double to_number(const json& v) {
    switch (v.type()) {
        case json::value_t::boolean: return v.get<bool>() ? 1 : 0;
        case json::value_t::number_integer: return static_cast<double>(v.get<std::int64_t>());
        case json::value_t::number_unsigned: return static_cast<double>(v.get<std::uint64_t>());
        case json::value_t::number_float: return v.get<double>();
        case json::value_t::string: return to_number(std::string_view(v.get_ref<const std::string&>()));
        default: return 0.0;
    }
}

std::int64_t to_integer(const json& v) {
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(u);
    }
    double d = to_number(v);
    if (std::isnan(d)) return 0;
    if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

}  // namespace Orvane::Value
