// Orvane::UTF8: small UTF-8 helpers shared by the text codecs.
#pragma once

#include <cstdint>
#include <string>

namespace Orvane::UTF8 {

// Appends the UTF-8 form of the code point `cp` to `out` (1 to 4 bytes; a
// value above U+10FFFF is written in the 4-byte pattern, unchecked).
void append_code_point(std::string& out, std::uint32_t cp);

}  // namespace Orvane::UTF8
