// Orvane::Value: truth, text and number of a dynamic value.
//
// The panel's data (JSON, YAML and Sereal documents, session data, API
// arguments, exception fields) is nlohmann::json. These helpers give the one
// meaning of "true", "its text" and "its number" that every package uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Orvane::Value {

using json = nlohmann::json;

// False for null, "", "0", 0, 0.0 and false; true for everything else
// (including "0.0", "00", " 0" and every array or object).
bool is_true(const json& v);

// The text of a value: null "", true "1", false "", integers without a
// fractional part, other numbers in their shortest round-trip form (at most
// 15 significant digits, as the panel prints them), strings as they are,
// arrays and objects as compact JSON.
std::string to_text(const json& v);

// The text form of a double, as to_text prints a number.
std::string number_text(double d);

// The number of a value: numbers as they are, true 1, false/null 0, strings by
// their leading numeric prefix after leading white space ("12abc" 12, "1e3"
// 1000, "abc" 0, "0x10" 0), arrays and objects 0.
double to_number(const json& v);
double to_number(std::string_view s);

// to_number truncated towards zero and clamped to the int64 range.
std::int64_t to_integer(const json& v);

}  // namespace Orvane::Value
