// Orvane::Encoder::Tiny: HTML and XML escaping of text.
//
// The five characters that can change the meaning of markup (& < > " ') are
// replaced by entities; text without any of them comes back as it is. These
// functions work on bytes, so UTF-8 text passes through untouched.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace Orvane::Encoder::Tiny {

// The entities written by safe_html_encode_str / safe_xml_encode_str and the
// entities that safe_html_decode_str understands.
inline constexpr std::string_view HTML_ENCODE_MAP[][2] = {
    {"&", "&amp;"}, {"<", "&lt;"}, {">", "&gt;"}, {"\"", "&quot;"}, {"'", "&#39;"}};
inline constexpr std::string_view XML_ENCODE_MAP[][2] = {
    {"&", "&amp;"}, {"<", "&lt;"}, {">", "&gt;"}, {"\"", "&quot;"}, {"'", "&apos;"}};
inline constexpr std::string_view HTML_DECODE_MAP[][2] = {
    {"&amp;", "&"}, {"&lt;", "<"},  {"&gt;", ">"},
    {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}};

// The text with & < > " ' replaced by their HTML entities. Never throws
// (except std::bad_alloc).
std::string safe_html_encode_str(std::string_view text);
// The texts joined (nothing between them), then encoded as above.
std::string safe_html_encode_str(std::initializer_list<std::string_view> texts);

// The text with & < > " ' replaced by their XML entities.
std::string safe_xml_encode_str(std::string_view text);
std::string safe_xml_encode_str(std::initializer_list<std::string_view> texts);

// The text with every entity of HTML_DECODE_MAP replaced by its character, in
// one left-to-right pass ("&amp;lt;" gives "&lt;"); other entities stay.
std::string safe_html_decode_str(std::string_view text);
std::string safe_html_decode_str(std::initializer_list<std::string_view> texts);

// The text with every < and > replaced by "&lt;" and "&gt;".
std::string angle_bracket_encode(std::string_view text);

// The text escaped for a CSS string or identifier (see Tiny/Rare.hpp).
std::string css_encode_str(std::string_view text);

}  // namespace Orvane::Encoder::Tiny
