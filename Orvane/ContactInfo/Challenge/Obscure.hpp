// Orvane::ContactInfo::Challenge::Obscure::Email: an address with most of
// each piece hidden.
//
// The pieces are the local part and the domain's labels. Every piece but the
// last (the top-level label) keeps its first character, and an em dash
// stands for the rest: pieces of 5 or more characters also keep their last
// character ("jonathan@example.com" gives "j—n@e—e.com"); a one-character
// piece gets the dash after it. Characters are UTF-8 code points.
#pragma once

#include <string>
#include <string_view>

namespace Orvane::ContactInfo::Challenge::Obscure::Email {

inline constexpr std::string_view DASH = "\u2014";

// The obscured address. Throws Exception::Generic for an empty address or
// one without "@".
std::string obscure(std::string_view address);

}  // namespace Orvane::ContactInfo::Challenge::Obscure::Email
