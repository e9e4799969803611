// Orvane::Encoder::ASCII: text made plain ASCII for places that take
// nothing else (the notices in mail-server filter files).
#pragma once

#include <string>
#include <string_view>

namespace Orvane::Encoder::ASCII {

// The UTF-8 text transliterated to ASCII ("é" gives "e", "€" gives "EUR")
// through iconv in a UTF-8 locale; a character without an ASCII form, an
// invalid UTF-8 sequence, or any character when no UTF-8 locale exists,
// becomes '?'. ASCII text comes back unchanged. Never throws (but
// std::bad_alloc).
std::string transliterate(std::string_view utf8);

}  // namespace Orvane::Encoder::ASCII
