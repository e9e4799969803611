// Orvane::UTF8::Strict: strict checking of UTF-8 text.
//
// Text in this library is UTF-8 in std::string, so decoding is checking: the
// bytes are accepted only when they are well-formed UTF-8 (no overlong forms,
// no surrogates, nothing above U+10FFFF, no cut-off sequence).
#pragma once

#include <string>
#include <string_view>

namespace Orvane::UTF8::Strict {

// The bytes, unchanged, when they are strict UTF-8. Otherwise throws
// Orvane::Exception::InvalidParameter whose message and fields ("offset",
// "byte") name only the offset and the value of the first bad byte, never
// the input (which may hold secrets). errno is unchanged.
std::string decode(std::string_view bytes);

// The offset of the first byte that is not part of a strict UTF-8 sequence,
// or std::string_view::npos when the whole text is strict UTF-8.
std::size_t first_invalid(std::string_view bytes) noexcept;

}  // namespace Orvane::UTF8::Strict
