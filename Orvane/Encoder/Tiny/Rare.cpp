#include "Orvane/Encoder/Tiny/Rare.hpp"

namespace Orvane::Encoder::Tiny::Rare {

std::string css_encode_str(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (alnum || c >= 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        out += '\\';
        if (c >= 0x10) out += hex[c >> 4];
        out += hex[c & 15];
        out += ' ';
    }
    return out;
}

}  // namespace Orvane::Encoder::Tiny::Rare
