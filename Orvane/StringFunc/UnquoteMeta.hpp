// Orvane::StringFunc::UnquoteMeta: backslash escapes removed.
#pragma once

#include <string>
#include <string_view>

namespace Orvane::StringFunc::UnquoteMeta {

// Each backslash drops and the character after it stays ("\\\\" gives one
// backslash); a final lone backslash stays. Never throws.
std::string unquotemeta(std::string_view text);

}  // namespace Orvane::StringFunc::UnquoteMeta
