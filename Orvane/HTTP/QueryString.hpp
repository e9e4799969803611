// Orvane::HTTP::QueryString: building and reading query strings.
//
// Names and values are percent-encoded as RFC 3986 unreserved-only text and
// decoded by form rules ("+" is a space).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace Orvane::HTTP::QueryString {

// The query text of `map` (a JSON object): keys in sorted order, a null
// value skipped, an array giving one key=value pair per element, any other
// value its text (Value::to_text); pairs joined with "&". Throws
// Exception::InvalidParameter when `map` is not an object.
std::string make_query_string(const nlohmann::json& map);
// The same for a flat list of keys and values (an odd last key gets an
// empty value).
std::string make_query_string(const std::vector<std::string>& flat);
// Aliases of make_query_string.
std::string make_query_string_sr(const nlohmann::json& map);
std::string make_query_string_sr(const std::vector<std::string>& flat);

// The pairs of `text` as a JSON object: split at "&", each piece at its
// first "=", both decoded; a piece without a name is skipped. A key's first
// value is a string; when the key comes again its values become an array in
// order of arrival. Never fails.
nlohmann::json parse_query_string_sr(std::string_view text);

}  // namespace Orvane::HTTP::QueryString
