#include "Orvane/Encoder/URI.hpp"

namespace Orvane::Encoder::URI {

namespace {

bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void encode_into(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (is_unreserved(c)) continue;
        out.append(text.substr(start, i - start));
        const char escape[3] = {'%', hex[c >> 4], hex[c & 15]};
        out.append(escape, 3);
        start = i + 1;
    }
    out.append(text.substr(start));
}

std::string decode(std::string_view text, bool form) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+' && form) {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
                   hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string uri_encode_str(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    encode_into(out, text);
    return out;
}

std::string uri_decode_str(std::string_view text) { return decode(text, true); }

std::string uri_decode_str_noform(std::string_view text) { return decode(text, false); }

std::string uri_encode_dirstr(std::string_view path) {
    std::string out;
    out.reserve(path.size() + path.size() / 2);
    std::size_t start = 0;
    while (true) {
        std::size_t slash = path.find('/', start);
        encode_into(out, path.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos) break;
        out += '/';
        start = slash + 1;
    }
    return out;
}

}  // namespace Orvane::Encoder::URI
