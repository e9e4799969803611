/*
 * Holds tables of input and expected output for the HTML, XML, CSS, URI and JSON encoders. Where a
 * decoder exists, the encoded text is also decoded again and must give the input back. The list
 * forms of the Tiny functions are checked to treat their pieces as one joined text.
 */
#include <gtest/gtest.h>

#include "Orvane/Encoder/JSON.hpp"
#include "Orvane/Encoder/Tiny.hpp"
#include "Orvane/Encoder/URI.hpp"

#include <nlohmann/json.hpp>

namespace Tiny = Orvane::Encoder::Tiny;
namespace URI = Orvane::Encoder::URI;
using Orvane::Encoder::JSON::json_encode_str;

struct Case {
    std::string in;
    std::string out;
};

TEST(EncoderTiny, HtmlEncodeTable) {
    const Case cases[] = {
        {"plain text, ünïcödé", "plain text, ünïcödé"},
        {"a<b", "a&lt;b"},
        {"<script>alert(\"x\")</script>", "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;"},
        {"Tom & Jerry's", "Tom &amp; Jerry&#39;s"},
        {"&amp;", "&amp;amp;"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Tiny::safe_html_encode_str(c.in), c.out) << c.in;
    EXPECT_EQ(Tiny::safe_html_encode_str({"<a", "", "b>"}), "&lt;ab&gt;");
}

TEST(EncoderTiny, XmlUsesAposAndDecodeIsOnePass) {
    // XML output names the apostrophe "&apos;", while the HTML encoder uses "&#39;"; the decoder
    // below accepts both.
    EXPECT_EQ(Tiny::safe_xml_encode_str("'<&>\""), "&apos;&lt;&amp;&gt;&quot;");
    EXPECT_EQ(Tiny::safe_xml_encode_str({"a", "'"}), "a&apos;");

    const Case decode[] = {
        {"&lt;b&gt; &amp; &quot;q&quot; &#39;s&apos;", "<b> & \"q\" 's'"},
        {"&amp;lt;", "&lt;"},       // decoded once, not twice
        {"&nbsp;&#60;&", "&nbsp;&#60;&"},  // entities outside the map stay
        {"&am", "&am"},
    };
    for (const auto& c : decode) EXPECT_EQ(Tiny::safe_html_decode_str(c.in), c.out) << c.in;
    // Neither piece is an entity alone, so the pieces must be joined before decoding.
    EXPECT_EQ(Tiny::safe_html_decode_str({"&l", "t;"}), "<");

    // The second text already looks encoded. It becomes "&amp;amp;&amp;lt;", and a single decoding
    // pass has to stop at the original "&amp;&lt;".
    for (std::string s : {"a<b>&\"'c", "&amp;&lt;", ""})
        EXPECT_EQ(Tiny::safe_html_decode_str(Tiny::safe_html_encode_str(s)), s);
}

TEST(EncoderTiny, AngleBracketsAndCss) {
    EXPECT_EQ(Tiny::angle_bracket_encode("<a href=\"x\">&"), "&lt;a href=\"x\"&gt;&");
    // Each escaped character becomes a backslash, its code in hex and a space, as the space itself
    // does with 0x20. The closing space keeps a following hex digit from being read as part of the
    // code.
    EXPECT_EQ(Tiny::css_encode_str("a1 <\"é\n"), "a1\\20 \\3c \\22 é\\a ");
}

TEST(EncoderURI, EncodeAndDecode) {
    // Encoding works on bytes, not characters: "é" is two bytes in UTF-8 and gives two escapes.
    const Case encode[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b/c?d=e&f+g", "a%20b%2Fc%3Fd%3De%26f%2Bg"},
        {"é", "%C3%A9"},
        {std::string("\0\xff", 2), "%00%FF"},
    };
    for (const auto& c : encode) {
        EXPECT_EQ(URI::uri_encode_str(c.in), c.out) << c.in;
        EXPECT_EQ(URI::uri_decode_str_noform(c.out), c.in);
    }

    // Only the form variant reads "+" as a space; the noform variant leaves it alone.
    EXPECT_EQ(URI::uri_decode_str("a+b%20c"), "a b c");
    EXPECT_EQ(URI::uri_decode_str_noform("a+b%20c"), "a+b c");
    // Malformed escapes are kept as they are.
    EXPECT_EQ(URI::uri_decode_str("100%"), "100%");
    EXPECT_EQ(URI::uri_decode_str("%zz%4"), "%zz%4");
    // An escaped plus must stay a plus, so "+" has to be replaced before the escapes are decoded,
    // not after.
    EXPECT_EQ(URI::uri_decode_str("%2b%2B"), "++");
}

TEST(EncoderURI, DirStringKeepsSlashes) {
    EXPECT_EQ(URI::uri_encode_dirstr("/home/a b/c#d/"), "/home/a%20b/c%23d/");
    EXPECT_EQ(URI::uri_encode_dirstr("x"), "x");
    EXPECT_EQ(URI::uri_encode_dirstr("//"), "//");
    EXPECT_EQ(URI::uri_encode_dirstr(""), "");
}

TEST(EncoderJSON, StringTable) {
    // "<" and "/" are escaped too, which JSON does not ask for, so that "</script>" cannot end a
    // script element when the text is placed inside one.
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"\"\\/", "\"\\\"\\\\\\/\""},
        {"\n\r\t\f\b", "\"\\n\\r\\t\\f\\b\""},
        {"</script>", "\"\\u003c\\/script>\""},
        {std::string("\x00\x07\x0b\x0e\x1f\x7f", 6), "\"\\u0000\\u0007\\u000b\\u000e\\u001f\\u007f\""},
        {"ü€", "\"ü€\""},
    };
    for (const auto& c : cases) EXPECT_EQ(json_encode_str(c.in), c.out) << c.in;
    // A missing string becomes the bare word null, which differs from the quoted empty string.
    EXPECT_EQ(json_encode_str(std::nullopt), "null");

    // Every byte string round-trips through a JSON parser.
    std::string all;
    // Covers bytes 1 to 127. NUL is in the table above, and a single byte from 128 up is not valid
    // UTF-8, so the parser would reject it.
    for (int c = 1; c < 128; ++c) all += static_cast<char>(c);
    EXPECT_EQ(nlohmann::json::parse(json_encode_str(all)).get<std::string>(), all);
}
