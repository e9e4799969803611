// Orvane::Encoder::JSON: a JSON string literal for a text, safe to place
// inside an HTML <script> element ("<" and "/" are escaped).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Orvane::Encoder::JSON {

// Characters written as their two-character JSON escapes.
inline constexpr std::string_view JSON_ENCODE_MAP[][2] = {
    {"\"", "\\\""}, {"\\", "\\\\"}, {"\n", "\\n"}, {"\r", "\\r"},
    {"\t", "\\t"},  {"\f", "\\f"},  {"\b", "\\b"}, {"/", "\\/"}};

// The text as a JSON string literal, in double quotes: the characters of
// JSON_ENCODE_MAP as their escapes; the other control characters, DEL and
// "<" as \u00XX (lower-case hex); every other byte as it is. No text gives
// the word null.
std::string json_encode_str(std::optional<std::string_view> text);

}  // namespace Orvane::Encoder::JSON
