/*
 * Turns UTF-8 text into ASCII one character at a time, so that a character or byte that cannot be
 * converted costs a '?' and not the rest of the text. transliterate measures each sequence with
 * sequence_length and hands the multi-byte ones to iconv through one().
 */
#include "Orvane/Encoder/ASCII.hpp"

#include <iconv.h>
#include <locale.h>

#include <cerrno>


namespace Orvane::Encoder::ASCII {

namespace {

// The byte length of the UTF-8 sequence at the front of `s`, or 0 when it
// is not a valid one.
std::size_t sequence_length(std::string_view s) {
    const auto b = static_cast<unsigned char>(s[0]);
    std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    // Lead bytes 0xC0 and 0xC1 could only encode characters below 0x80 in two bytes, which UTF-8
    // forbids.
    if (n == 0 || n > s.size() || (n == 2 && b < 0xC2)) return 0;
    for (std::size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0;
    return n;
}

// One character through iconv, or "?".
std::string one(iconv_t cd, std::string_view ch) {
    char out[32];
    char* in = const_cast<char*>(ch.data());
    std::size_t in_left = ch.size();
    char* o = out;
    std::size_t o_left = sizeof out;
    // Resets the shared descriptor, so that a failure on an earlier character leaves no state
    // behind.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &in_left, &o, &o_left) == static_cast<std::size_t>(-1) || in_left != 0) return "?";
    std::string r(out, static_cast<std::size_t>(o - out));
    return r.empty() ? "?" : r;
}

}  // namespace

std::string transliterate(std::string_view utf8) {
    bool ascii = true;
    for (unsigned char c : utf8) ascii = ascii && c < 0x80;
    if (ascii) return std::string(utf8);

    // glibc chooses transliterations by the LC_CTYPE of the current locale, so this one is set for
    // the calling thread alone and stays until the last conversion.
    locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    locale_t previous = loc ? uselocale(loc) : static_cast<locale_t>(0);
    iconv_t cd = loc ? iconv_open("ASCII//TRANSLIT", "UTF-8") : reinterpret_cast<iconv_t>(-1);
    std::string out;
    while (!utf8.empty()) {
        const std::size_t n = sequence_length(utf8);
        if (n == 0) {
            out += '?';
            // Skipping a single byte lets decoding resume at the next one: the bytes C3 41 give
            // "?A".
            utf8.remove_prefix(1);
            continue;
        }
        if (n == 1)
            out += utf8[0];
        else
            out += cd == reinterpret_cast<iconv_t>(-1) ? std::string("?") : one(cd, utf8.substr(0, n));
        utf8.remove_prefix(n);
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    if (loc) {
        // The old locale goes back first, since a locale still in use must not be freed.
        uselocale(previous);
        freelocale(loc);
    }
    return out;
}

}  // namespace Orvane::Encoder::ASCII
