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
    std::string_view in = *text;
    std::size_t start = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        auto c = static_cast<unsigned char>(in[i]);
        const bool escaped = !table[c].empty();
        if (!escaped && c >= 0x20 && c != 0x7f && c != '<') continue;
        out.append(in.substr(start, i - start));
        start = i + 1;
        if (escaped) {
            out += table[c];
        } else {
            const char u[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out.append(u, 6);
        }
    }
    out.append(in.substr(start));
    out += '"';
    return out;
}

}  // namespace Orvane::Encoder::JSON
