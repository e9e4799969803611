// Orvane::StringFunc::Trim: removing white space or given characters at the
// ends of texts.
//
// White space is the ASCII set: space, tab, line feed, vertical tab, form
// feed and carriage return. The character set of trim/ltrim/rtrim is taken
// literally: "]", "^", "-" and "\" are characters like any other.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace Orvane::StringFunc::Trim {

// The text without leading and trailing white space.
std::string ws_trim(std::string_view text);
// Trims `*text` in place and returns it.
const std::string& ws_trim(std::string* text);

// ws_trim on every element in place. In a JSON array or object only the
// string elements are trimmed; other values stay as they are.
void ws_trim_array(std::vector<std::string>& list);
void ws_trim_array(nlohmann::json& list);
void ws_trim_hash_values(std::map<std::string, std::string>& map);
void ws_trim_hash_values(nlohmann::json& map);

// The text without the run of characters of `chars` at its start (ltrim),
// at its end (rtrim), or at both (trim).
std::string ltrim(std::string_view text, std::string_view chars);
std::string rtrim(std::string_view text, std::string_view chars);
std::string trim(std::string_view text, std::string_view chars);

// The text without one leading `prefix` (one trailing `suffix`) when it has
// one; else the text unchanged.
std::string begintrim(std::string_view text, std::string_view prefix);
std::string endtrim(std::string_view text, std::string_view suffix);

}  // namespace Orvane::StringFunc::Trim
