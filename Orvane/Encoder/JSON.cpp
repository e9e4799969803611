#include "Orvane/Encoder/JSON.hpp"

#include <array>

namespace Orvane::Encoder::JSON {

namespace {

const std::array<std::string_view, 256>& escapes() {
    static const auto table = [] {
        std::array<std::string_view, 256> t{};
        for (const auto& entry : JSON_ENCODE_MAP) t[static_cast<unsigned char>(entry[0][0])] = entry[1];
        return t;
    }();
    return table;
}

}  // namespace

std::string json_encode_str(std::optional<std::string_view> text) {
    if (!text) return "null";
    static constexpr char hex[] = "0123456789abcdef";
    const auto& table = escapes();
    std::string out;
    out.reserve(text->size() + 2);
    out += '"';
    for (unsigned char c : *text) {
        if (!table[c].empty()) {
            out += table[c];
        } else if (c < 0x20 || c == 0x7f || c == '<') {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

}  // namespace Orvane::Encoder::JSON
