// Orvane::Encoder::Exim: text written into Exim filter files.
//
// A double-quoted string of an Exim filter goes through two passes: its
// backslash escapes are read, then the result is expanded ($variables,
// ${...} items, and backslash again). The literal made here means the text
// exactly, after both passes, so no outside text can start an expansion,
// close the string or add a line of its own.
#pragma once

#include <string>
#include <string_view>

namespace Orvane::Encoder::Exim {

// The text as a double-quoted Exim string literal, quotes included:
// `\` becomes `\\\\`, `$` becomes `\\$`, `"` becomes `\"`, a line end, a
// carriage return and a tab become `\n`, `\r` and `\t`; every other byte
// stands as it is. Throws Exception::InvalidParameter (naming the character
// code) for any other control character (below 0x20, and 0x7f).
std::string encode_string_literal(std::string_view text);

}  // namespace Orvane::Encoder::Exim
