// Orvane::StringFunc::Case: ASCII-only case changes. Bytes outside A-Z/a-z,
// multi-byte UTF-8 characters included, are left as they are, whatever the
// process locale.
#pragma once

#include <string>
#include <string_view>

namespace Orvane::StringFunc::Case {

// A copy of the text with a-z made upper case.
std::string ToUpper(std::string_view text);

// A copy of the text with A-Z made lower case.
std::string ToLower(std::string_view text);

}  // namespace Orvane::StringFunc::Case
