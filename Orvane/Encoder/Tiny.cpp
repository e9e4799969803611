#include "Orvane/Encoder/Tiny.hpp"

#include <array>

#include "Orvane/Encoder/Tiny/Rare.hpp"

namespace Orvane::Encoder::Tiny {

namespace {

std::string join(std::initializer_list<std::string_view> texts) {
    std::size_t n = 0;
    for (auto t : texts) n += t.size();
    std::string out;
    out.reserve(n);
    for (auto t : texts) out += t;
    return out;
}

using Table = std::array<std::string_view, 256>;

template <std::size_t N>
Table make_table(const std::string_view (&map)[N][2]) {
    Table t{};
    for (const auto& entry : map) t[static_cast<unsigned char>(entry[0][0])] = entry[1];
    return t;
}

std::string encode(std::string_view text, const Table& table) {
    std::size_t i = 0;
    while (i < text.size() && table[static_cast<unsigned char>(text[i])].empty()) ++i;
    if (i == text.size()) return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 8);
    std::size_t start = 0;
    for (; i < text.size(); ++i) {
        std::string_view replacement = table[static_cast<unsigned char>(text[i])];
        if (replacement.empty()) continue;
        out.append(text.substr(start, i - start));
        out.append(replacement);
        start = i + 1;
    }
    out.append(text.substr(start));
    return out;
}

const Table& html_table() {
    static const Table t = make_table(HTML_ENCODE_MAP);
    return t;
}

const Table& xml_table() {
    static const Table t = make_table(XML_ENCODE_MAP);
    return t;
}

}  // namespace

std::string safe_html_encode_str(std::string_view text) { return encode(text, html_table()); }
std::string safe_html_encode_str(std::initializer_list<std::string_view> texts) {
    return safe_html_encode_str(join(texts));
}

std::string safe_xml_encode_str(std::string_view text) { return encode(text, xml_table()); }
std::string safe_xml_encode_str(std::initializer_list<std::string_view> texts) {
    return safe_xml_encode_str(join(texts));
}

std::string safe_html_decode_str(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        bool decoded = false;
        for (const auto& entry : HTML_DECODE_MAP) {
            if (text.substr(amp, entry[0].size()) == entry[0]) {
                out += entry[1];
                i = amp + entry[0].size();
                decoded = true;
                break;
            }
        }
        if (!decoded) {
            out += '&';
            i = amp + 1;
        }
    }
    return out;
}

std::string safe_html_decode_str(std::initializer_list<std::string_view> texts) {
    return safe_html_decode_str(join(texts));
}

std::string angle_bracket_encode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

std::string css_encode_str(std::string_view text) { return Rare::css_encode_str(text); }

}  // namespace Orvane::Encoder::Tiny
