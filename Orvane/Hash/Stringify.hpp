// Orvane::Hash::Stringify: a canonical text of a map, for cache keys and
// signatures: equal maps give equal texts whatever their insertion order.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Orvane::Hash::Stringify {

// The text between keys and values.
inline constexpr std::string_view SEPARATOR = "_=|=_";

// The keys of `map` in sorted order, each followed by its value: a nested map
// by the same rule, a list as its elements, null as "", other values as their
// text (Orvane::Value::to_text); all joined by SEPARATOR. "" for an empty map
// or a value that is no map.
std::string sorted_hashref_string(const nlohmann::json& map);

}  // namespace Orvane::Hash::Stringify
