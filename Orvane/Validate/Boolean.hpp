// Orvane::Validate::Boolean: the panel's boolean flags, exactly "1" or "0".
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Orvane::Validate::Boolean {

// True when the value's text is exactly "1" or "0" (null is false; "true",
// " 1" and "1\n" are false). Never throws.
bool is_valid(const nlohmann::json& value);

// 1, or throws: Exception::Empty (with the parameter name when given) for a
// null, empty or all-blank value; Validate::InvalidBoolean naming the value,
// the allowed values and the parameter for anything else.
int validate_or_die(const nlohmann::json& value, std::optional<std::string_view> param = std::nullopt);

}  // namespace Orvane::Validate::Boolean
