#include "Orvane/Encoder/Tiny.hpp"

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

template <std::size_t N>
std::string encode(std::string_view text, const std::string_view (&map)[N][2]) {
    std::size_t first = text.find_first_of("&<>\"'");
    if (first == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    out.append(text.substr(0, first));
    for (std::size_t i = first; i < text.size(); ++i) {
        char c = text[i];
        bool replaced = false;
        for (const auto& entry : map) {
            if (entry[0][0] == c) {
                out += entry[1];
                replaced = true;
                break;
            }
        }
        if (!replaced) out += c;
    }
    return out;
}

}  // namespace

std::string safe_html_encode_str(std::string_view text) { return encode(text, HTML_ENCODE_MAP); }
std::string safe_html_encode_str(std::initializer_list<std::string_view> texts) {
    return safe_html_encode_str(join(texts));
}

std::string safe_xml_encode_str(std::string_view text) { return encode(text, XML_ENCODE_MAP); }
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
