// Orvane::StringFunc::Match: prefix and suffix tests, exact or ignoring the
// ASCII letter case.
#pragma once

#include <string_view>

namespace Orvane::StringFunc::Match {

// True when `text` begins with `prefix` (an empty prefix always matches).
bool beginmatch(std::string_view text, std::string_view prefix);
// True when `text` ends with `suffix`.
bool endmatch(std::string_view text, std::string_view suffix);
// The same, ignoring the case of A-Z.
bool ibeginmatch(std::string_view text, std::string_view prefix);
bool iendmatch(std::string_view text, std::string_view suffix);

}  // namespace Orvane::StringFunc::Match
