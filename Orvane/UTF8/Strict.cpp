/*
 * Finds the first byte that breaks strict UTF-8; decode turns that offset into an exception or
 * returns a copy of the text.
 */
#include "Orvane/UTF8/Strict.hpp"

#include <cstdio>

#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Exception.hpp"

namespace Orvane::UTF8::Strict {

std::size_t first_invalid(std::string_view bytes) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
        // C0 and C1 fall through to the error branch, because they could only begin overlong
        // forms.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;  // overlong
            if (c == 0xED) hi = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;  // overlong
            if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
        } else {
            return i;
        }
        // A sequence cut off by the end is reported at its lead byte, a wrong second byte at its
        // own place: "a" E2 gives 1, while "a" E2 41 gives 2.
        if (i + 1 >= n || s[i + 1] < lo || s[i + 1] > hi) return i + 1 >= n ? i : i + 1;
        for (std::size_t k = 2; k < len; ++k) {
            if (i + k >= n) return i;
            if (s[i + k] < 0x80 || s[i + k] > 0xBF) return i + k;
        }
        i += len;
    }
    return std::string_view::npos;
}

std::string decode(std::string_view bytes) {
    ErrnoGuard keep;
    std::size_t bad = first_invalid(bytes);
    if (bad == std::string_view::npos) return std::string(bytes);
    // The cast to unsigned keeps a byte such as 0xFF from becoming a negative number in the
    // message.
    unsigned byte = static_cast<unsigned char>(bytes[bad]);
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", byte);
    throw Exception::Error::raw<Exception::InvalidParameter>(
        "The text is not valid UTF-8: byte " + std::string(hex) + " at offset " + std::to_string(bad) + ".",
        {{"offset", bad}, {"byte", byte}});
}

}  // namespace Orvane::UTF8::Strict
