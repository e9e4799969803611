#include "Orvane/JSON/Unicode.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

#include "Orvane/Exception.hpp"
#include "Orvane/UTF8.hpp"

namespace Orvane::JSON::Unicode {

namespace {

// The value of a \uXXXX escape starting at `i`, if there is one.
std::optional<std::uint32_t> escape_at(std::string_view s, std::size_t i) {
    // The size test comes first, so the indexing after it stays inside the text.
    if (s.size() < i + 6 || s[i] != '\\' || s[i + 1] != 'u') return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        const char c = s[k];
        v <<= 4;
        if (c >= '0' && c <= '9') v |= static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') v |= static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') v |= static_cast<std::uint32_t>(c - 'A' + 10);
        else return std::nullopt;
    }
    return v;
}

[[noreturn]] void refuse(std::string_view escape) {
    throw Exception::InvalidParameter({{"name", "text"}, {"value", std::string(escape)}});
}

}  // namespace

std::size_t replace_unicode_escapes_with_utf8(std::string& text) {
    if (text.find("\\u") == std::string::npos) return 0;
    const std::string_view s = text;
    std::string out;
    out.reserve(s.size());
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '\\') {
            out += s[i++];
            continue;
        }
        std::size_t run = 0;
        while (i + run < s.size() && s[i + run] == '\\') ++run;
        // Pairs of backslashes are literal backslashes; only an odd run's
        // last one can begin an escape.
        out.append(run - (run % 2), '\\');
        // With three backslashes, two are copied and `i` stops on the third, which may begin an
        // escape.
        i += run - (run % 2);
        if (run % 2 == 0) continue;
        const auto v = escape_at(s, i);
        // Some other escape, such as \n: the backslash is copied here and the letter by the next
        // turn.
        if (!v) {
            out += s[i++];
            continue;
        }
        const std::string_view escape = s.substr(i, 6);
        if ((*v & 0xFC00) == 0xDC00) refuse(escape);
        if ((*v & 0xFC00) == 0xD800) {
            const auto tail = escape_at(s, i + 6);
            if (!tail || (*tail & 0xFC00) != 0xDC00) refuse(escape);
            UTF8::append_code_point(out, 0x10000 + ((*v - 0xD800) << 10) + (*tail - 0xDC00));
            count += 2;
            i += 12;
            continue;
        }
        // Written raw, these would end the string, start another escape or be a bare control
        // character.
        if (*v < 32 || *v == 92 || *v == 34) {
            out.append(escape);
        } else {
            UTF8::append_code_point(out, *v);
            ++count;
        }
        i += 6;
    }
    text = std::move(out);
    return count;
}

}  // namespace Orvane::JSON::Unicode
