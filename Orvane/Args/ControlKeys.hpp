// The numbering of the control keys of Orvane::Args ("column", "column_0",
// "column_1", ...), shared by the filter and sort parsers.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace Orvane {

// -1 for `base` itself, N for base + "_" + N (at most nine digits), nullopt
// for any other key.
inline std::optional<long> control_number_of(const std::string& key, std::string_view base) {
    if (key == base) return -1;
    if (key.size() <= base.size() + 1 || !key.starts_with(base) || key[base.size()] != '_') return std::nullopt;
    const std::string digits = key.substr(base.size() + 1);
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::strtol(digits.c_str(), nullptr, 10);
}

}  // namespace Orvane
