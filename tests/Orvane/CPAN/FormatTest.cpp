// The formatting methods of Utils handles, in the HTML and plain contexts.
#include <gtest/gtest.h>

#include <cerrno>

#include "Orvane/CPAN/Locale/Maketext/Utils.hpp"

namespace MT = Orvane::CPAN::Locale::Maketext;
using MT::Args;
using MT::Phrase;
using nlohmann::json;

namespace {

// The plain context puts this character between number and unit, where the HTML context writes the
// &nbsp; entity.
const std::string NBSP = "\u00A0";

// Sets up an English and a German class with empty lexicons under one base, so the messages in the
// tests are formatted as they stand and differences come from the locale.
class Format : public ::testing::Test {
protected:
    void SetUp() override {
        MT::Utils::ensure_defined();
        // The class registry outlives a single test, so leftovers are cleared here as well as in
        // TearDown.
        MT::forget_classes("Test::");
        MT::define_class({"Test::F", {std::string(MT::Utils::CLASS_NAME)}, nullptr, {}, nullptr});
        MT::define_class({"Test::F::en", {"Test::F"}, std::make_shared<MT::Lexicon>(), {}, nullptr});
        MT::define_class({"Test::F::de", {"Test::F"}, std::make_shared<MT::Lexicon>(), {}, nullptr});
        // create returns the engine's base handle, while the context and formatting methods used
        // here belong to the Utils handle. The assertion stops the test if the cast gives null.
        en = std::dynamic_pointer_cast<MT::Utils::Handle>(MT::Handle::create("Test::F::en"));
        ASSERT_TRUE(en);
    }
    void TearDown() override { MT::forget_classes("Test::"); }

    struct Row {
        const char* message;
        Args args;
        const char* html;
        const char* plain;
    };
    // Each message runs on the same handle in the HTML context and then in the plain one, so
    // output carried over from the first would show in the second.
    void check(const std::vector<Row>& rows) {
        for (const auto& r : rows) {
            SCOPED_TRACE(r.message);
            // The message is a runtime pointer, which Phrase does not accept directly; trusted
            // declares it fit to be compiled.
            EXPECT_EQ(en->maketext_html_context(Phrase::trusted(r.message), r.args), r.html);
            EXPECT_EQ(en->maketext_plain_context(Phrase::trusted(r.message), r.args), r.plain);
        }
    }
    std::shared_ptr<MT::Utils::Handle> en;
};

TEST_F(Format, FormatBytes) {
    // Units step by 1024: mb is 2 to the 20th, and its fourth power, 2 to the 80th, is one YB.
    const double kb = 1024, mb = kb * 1024, yb = mb * mb * mb * mb;
    struct Row {
        double bytes;
        std::optional<int> places;
        std::string plain;
    };
    // A size moves to the next unit at 1024, so 1000 KB stays KB and gets a thousands separator.
    // The sign does not affect the unit. 1.25 MB with one place becomes 1.3, so a half is rounded
    // up and not to the even digit. YB is the largest unit: 3 times 2048 stays 6,144 YB.
    const Row rows[] = {
        {0, {}, "0 bytes"},
        {1, {}, "1 byte"},
        {1023, {}, "1,023 bytes"},
        {1024, {}, "1" + NBSP + "KB"},
        {1536, {}, "1.5" + NBSP + "KB"},
        {1000 * kb, 0, "1,000" + NBSP + "KB"},
        {1.25 * mb, 1, "1.3" + NBSP + "MB"},
        {-2048, {}, "-2" + NBSP + "KB"},
        {-500, {}, "-500 bytes"},
        {3 * yb, {}, "3" + NBSP + "YB"},
        {3 * yb * 2048, {}, "6,144" + NBSP + "YB"},
    };
    // format_bytes is called directly here, so the separator depends on the context the handle is
    // in.
    en->set_context_plain();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.bytes);
        EXPECT_EQ(en->format_bytes(r.bytes, r.places), r.plain);
    }
    en->set_context_html();
    EXPECT_EQ(en->format_bytes(2048), "2&nbsp;KB");
    // Two places are an upper limit: the result is 1.5, without a trailing zero.
    EXPECT_EQ(en->maketext("[format_bytes,_1,_2]", {1536, 2}), "1.5&nbsp;KB");
    // A missing size counts as 0.
    EXPECT_EQ(en->maketext("[format_bytes]"), "0 bytes");
}

TEST_F(Format, NumbersAndPlurals) {
    // The form after the plural is for zero; without it zero takes the plural. A form holding %s
    // places the number itself, so no number is put in front. An array argument is a number with
    // its decimal places: [1.5, 0] is rounded to 2 and takes the plural, [1.0, 1] prints as 1 and
    // takes the singular. Without places, three decimals are kept, and text that is not a number
    // counts as 0.
    check({
        {"[quant,_1,item,items]", {1}, "1 item", "1 item"},
        {"[quant,_1,item,items]", {2}, "2 items", "2 items"},
        {"[quant,_1,item,items,no items]", {0}, "no items", "no items"},
        {"[quant,_1,item,items]", {0}, "0 items", "0 items"},
        {"[quant,_1,%s file here,%s files here]", {3}, "3 files here", "3 files here"},
        {"[quant,_1,item,items]", {json::array({1.5, 0})}, "2 items", "2 items"},
        {"[quant,_1,item,items]", {json::array({1.0, 1})}, "1 item", "1 item"},
        {"[quant,_1,item,items]", {1234.5678}, "1,234.568 items", "1,234.568 items"},
        {"[numerate,_1,item,items]", {1}, "item", "item"},
        {"[numerate,_1,item,items,none]", {0}, "none", "none"},
        {"[numerate,_1,%s item,%s items]", {5}, "5 items", "5 items"},
        {"[numf,_1]", {1234567.891}, "1,234,567.891", "1,234,567.891"},
        {"[numf,_1,1]", {2.25}, "2.3", "2.3"},
        {"[numf,_1]", {"not a number"}, "0", "0"},
    });
    // The German lexicon is empty, so the swapped separators and "und" without a comma before it
    // come from locale data.
    auto de = std::dynamic_pointer_cast<MT::Utils::Handle>(MT::Handle::create("Test::F::de"));
    EXPECT_EQ(de->maketext("[numf,_1]", {1234567.891}), "1.234.567,891");
    EXPECT_EQ(de->maketext("[list_and,_*]", {"a", "b", "c"}), "a, b und c");
}

TEST_F(Format, ConditionalTextsAndPlaceholders) {
    // Undefined and false are different cases. boolean uses its third text only for an undefined
    // value, so "" still gives "no"; is_defined uses its third text for a value that is defined
    // but false, and without that text 0 counts as set. An array argument is flattened into the
    // list, so "a" and ["b", "c"] join as a-b-c. Markers are replaced from left to right in one
    // pass: two _TILDE_ in a row give ~~ and the leftover "TILDE__" stays.
    check({
        {"[boolean,_1,yes,no]", {1}, "yes", "yes"},
        {"[boolean,_1,yes,no]", {"0"}, "no", "no"},
        {"[boolean,_1,yes,no]", {}, "no", "no"},
        {"[boolean,_1,yes,no,unknown]", {}, "unknown", "unknown"},
        {"[boolean,_1,yes,no,unknown]", {""}, "no", "no"},
        {"[is_defined,_1,set,unset,false]", {}, "unset", "unset"},
        {"[is_defined,_1,set,unset,false]", {0}, "false", "false"},
        {"[is_defined,_1,set,unset]", {0}, "set", "set"},
        // "_N" in lexicon text is the message's argument; in an argument it stays.
        {"[boolean,_1,owned by _2,free]", {1, "Ann"}, "owned by Ann", "owned by Ann"},
        {"[boolean,_1,_2,free]", {1, "_3 and _1"}, "_3 and _1", "_3 and _1"},
        {"[is_future,_1,later,earlier]", {4102444800}, "later", "later"},
        {"[is_future,_1,later,earlier]", {"86400"}, "earlier", "earlier"},
        {"[comment,translators: a note]x", {}, "x", "x"},
        {"[join,-,_*]", {"a", json::array({"b", "c"})}, "a-b-c", "a-b-c"},
        {"[list_and,_*]", {"a", "b", "c"}, "a, b, and c", "a, b, and c"},
        {"[list_or,_*]", {"a", json::array({"b"})}, "a or b", "a or b"},
        {"[list_and_quoted,_*]", {"a", "b"}, "“a” and “b”", "“a” and “b”"},
        {"[asis,ACME™]", {}, "ACME™", "ACME™"},
        {"[output_asis_for_tests,v _1]", {7}, "v 7", "v 7"},
        // The tilde marker of lexicon text; in an argument it stays.
        {"[_1]_TILDE_[_2]", {"a", "_TILDE_"}, "a~_TILDE_", "a~_TILDE_"},
        {"x_TILDE__TILDE_TILDE__ [_1]", {1}, "x~~TILDE__ 1", "x~~TILDE__ 1"},
        {"[boolean,_1,a_TILDE_,b]", {1}, "a~", "a~"},
    });
}

TEST_F(Format, CharactersAndMarkup) {
    // output_chr takes a code point or a single character; a longer string such as "ab" gives
    // nothing. Attributes come as name and value pairs with the value escaped. A name with a
    // space, "on click", is dropped together with its value, so the id pair after it is still read
    // correctly. The plain context leaves out the markup, but keeps an abbreviation's title in
    // parentheses and an image's alt text, for which the path stands in when there is none. In
    // embedded calls, \) is a literal parenthesis and does not end the call.
    check({
        {"[output_chr,60]", {}, "&lt;", "<"},
        {"[output_chr,_1]", {34}, "&quot;", "\""},
        {"[output_chr,_1]", {148}, "&quot;", "\u0094"},
        {"[output_chr,_1]", {"&"}, "&amp;", "&"},
        {"[output_chr,_1]", {"é"}, "é", "é"},
        {"[output_chr,_1]", {"ab"}, "", ""},
        {"[output_chr,233]", {}, "é", "é"},
        {"[output_amp][output_lt][output_gt][output_apos][output_quot][output_shy]", {},
         "&amp;&lt;&gt;&#39;&quot;&shy;", "&<>'\"\u00AD"},
        {"[output_strong,_1]", {"x"}, "<strong>x</strong>", "x"},
        {"[output_em,hi,class,a\"b]", {}, "<em class=\"a&quot;b\">hi</em>", "hi"},
        {"[output_inline,t,title,<x>]", {}, "<span title=\"&lt;x&gt;\">t</span>", "t"},
        {"[output_block,t]", {}, "<div>t</div>", "t"},
        {"[output_sup,2]", {}, "<sup>2</sup>", "2"},
        {"[output_underline,u,style,color: red]", {},
         "<span style=\"text-decoration: underline; color: red\">u</span>", "u"},
        {"[output_class,t,a,b\"]", {}, "<span class=\"a b&quot;\">t</span>", "t"},
        {"[output_img,/i.png,alt \"x\"]", {}, "<img src=\"/i.png\" alt=\"alt &quot;x&quot;\"/>", "alt \"x\""},
        {"[output_img,/i.png]", {}, "<img src=\"/i.png\" alt=\"/i.png\"/>", "/i.png"},
        {"[output_abbr,HTML,Hypertext]", {}, "<abbr title=\"Hypertext\">HTML</abbr>", "HTML (Hypertext)"},
        {"[output_acronym,NATO,N]", {}, "<abbr title=\"N\" class=\"initialism\">NATO</abbr>", "NATO (N)"},
        {"[output_inline,t,on click,x,id,i]", {}, "<span id=\"i\">t</span>", "t"},
        // Embedded calls are expanded in lexicon text only.
        {"[output,strong,#em(x\\)y) chr(60) num(1234) &amp;]", {}, "<strong><em>x)y</em> &lt; 1,234 &amp;</strong>",
         "x)y < 1,234 &"},
        {"[output,strong,_1]", {"chr(60)"}, "<strong>chr(60)</strong>", "chr(60)"},
        {"[output_encode_puny,bücher.example]", {}, "xn--bcher-kva.example", "xn--bcher-kva.example"},
        {"[output_decode_puny,a@xn--bcher-kva.example]", {}, "a@bücher.example", "a@bücher.example"},
    });
    // No such output function: the text as it is, with ENOSYS (which
    // maketext keeps from its caller).
    EXPECT_EQ(en->maketext("[output,nosuch,text]"), "text");
    // Cleared first so that the ENOSYS checked below can only come from this direct call.
    errno = 0;
    EXPECT_EQ(en->call("output", {"nosuch", "text"}), "text");
    EXPECT_EQ(errno, ENOSYS);
}

TEST_F(Format, OutputUrl) {
    // One text serves both contexts, with the URL added in parentheses in plain. Under the html
    // and plain keys each context has its own text: "Visit" gets the URL appended, "go to _1"
    // already shows it, and an empty text leaves the URL alone. _type is not printed but turned
    // into a target, and an href attribute cannot replace the link's own. For script schemes the
    // HTML result is the bare text; letter case, a leading space, an inner tab or an encoded colon
    // do not hide the scheme.
    check({
        {"[output_url,_1]", {"https://x.example/?a=1&amp;b=2"}, "<a href=\"https://x.example/?a=1&amp;b=2\">"
                                                                 "https://x.example/?a=1&amp;b=2</a>",
         "https://x.example/?a=1&amp;b=2"},
        {"[output_url,_1,the site]", {"https://x.example"}, "<a href=\"https://x.example\">the site</a>",
         "the site (https://x.example)"},
        {"[output_url,_1,the site,_type,offsite]", {"https://x.example"},
         "<a href=\"https://x.example\" target=\"_blank\">the site</a>", "the site (https://x.example)"},
        {"[output_url,_1,html,<b>here</b>,plain,go to _1,class,c]", {"https://x.example"},
         "<a href=\"https://x.example\" class=\"c\"><b>here</b></a>", "go to https://x.example"},
        {"[output_url,_1,plain,Visit]", {"https://x.example"}, "<a href=\"https://x.example\">https://x.example</a>",
         "Visit https://x.example"},
        {"[output_url,_1,plain,]", {"https://x.example"}, "<a href=\"https://x.example\">https://x.example</a>",
         "https://x.example"},
        {"[output_url,_1,contact us]", {"mailto:help@x.example"}, "<a href=\"mailto:help@x.example\">contact us</a>",
         "contact us (mailto:help@x.example)"},
        {"[output_url,_1,x]", {"\"><script>"}, "<a href=\"&quot;&gt;&lt;script&gt;\">x</a>", "x (\"><script>)"},
        {"[output_url,_1,href,evil]", {"/ok"}, "<a href=\"/ok\">/ok</a>", "/ok"},
        {"[output_url]", {}, "", ""},
        // Links that would run script lose their target.
        {"[output_url,_1,click]", {"javascript:alert(1)"}, "click", "click (javascript:alert(1))"},
        {"[output_url,_1,click]", {" JaVa\tScript:alert(1)"}, "click", "click ( JaVa\tScript:alert(1))"},
        {"[output_url,_1,click]", {"javascript&#58;alert(1)"}, "click", "click (javascript&#58;alert(1))"},
        {"[output_url,_1,click]", {"vbscript:x"}, "click", "click (vbscript:x)"},
        {"[output_url,_1,click]", {"DATA:text/html,x"}, "click", "click (DATA:text/html,x)"},
    });
    // Extra attributes in a map, as C++ callers pass them.
    en->set_context_html();
    EXPECT_EQ(en->call("output_url", {"/a", "A", json{{"id", "x\"y"}}}), "<a href=\"/a\" id=\"x&quot;y\">A</a>");
    // Only a scheme at the start counts: here "javascript:" is part of the path, and a colon after
    // a leading slash starts no scheme.
    EXPECT_FALSE(MT::Utils::is_script_url("https://x.example/javascript:"));
    EXPECT_FALSE(MT::Utils::is_script_url("/relative:path"));
}

TEST_F(Format, Dates) {
    struct Row {
        json date;
        const char* format;
        const char* want;
    };
    // A date is epoch seconds, seconds with a zone after a colon, or a map of fields. Epoch 0 is
    // 01:00 in Berlin, and 86400.5 in Tokyo is 09 on January 2. A zone written as a file path is
    // not used and the time stays in UTC. The format may be a pattern, a method name such as
    // date_format_long, or a skeleton such as yMMMd, whose order and punctuation come from the
    // locale; an empty format gives the long date.
    const Row rows[] = {
        {0, "yyyy-MM-dd HH:mm", "1970-01-01 00:00"},
        {"0:Europe/Berlin", "HH:mm zzzz", "01:00 Central European Standard Time"},
        {"86400.5:Asia/Tokyo", "yyyy-MM-dd HH", "1970-01-02 09"},
        {"0:../../etc/passwd", "HH", "00"},
        {"0:/etc/localtime", "HH", "00"},
        {json{{"year", 2020}, {"month", 2}, {"day", 29}, {"hour", 12}, {"time_zone", "UTC"}}, "yyyy-MM-dd HH",
         "2020-02-29 12"},
        {0, "date_format_long", "January 1, 1970"},
        {0, "yMMMd", "Jan 1, 1970"},
        {0, "", "January 1, 1970"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.date.dump() + " " + r.format);
        EXPECT_EQ(en->call("datetime", {r.date, r.format}), r.want);
    }
    // The year depends on the clock, so only its length is checked.
    EXPECT_EQ(en->maketext("[current_year]").size(), 4u);
}

TEST_F(Format, Contexts) {
    EXPECT_EQ(en->set_context("plain"), en->get_context() == "plain" ? "plain" : en->get_context());
    // A setter returns the context that was in force before it.
    EXPECT_EQ(en->set_context_html(), "plain");
    EXPECT_TRUE(en->context_is_html());
    // An unknown name returns nullopt and leaves the context as it was, HTML here.
    EXPECT_EQ(en->set_context("bogus"), std::nullopt);
    EXPECT_TRUE(en->context_is("html"));
    EXPECT_EQ(en->maketext_plain_context("[output_lt]"), "<");
    // maketext_plain_context switches for its own call and then restores the handle's context.
    EXPECT_TRUE(en->context_is_html());
    // A nullopt argument makes the handle choose a context itself, which is plain here; the return
    // value is still the previous one.
    EXPECT_EQ(en->set_context(std::nullopt), "html");
    EXPECT_TRUE(en->context_is_plain());
}

TEST_F(Format, HandleFacts) {
    EXPECT_EQ(en->get_base_class(), "Test::F");
    EXPECT_EQ(en->get_language_tag(), "en");
    EXPECT_EQ(en->get_language_tag_name("de"), "German");
    // The second argument asks for the name in the language itself.
    EXPECT_EQ(en->get_language_tag_name("de", true), "Deutsch");
    EXPECT_EQ(en->get_html_dir_attr(), std::nullopt);
    // With true the text is read as a language tag; without it, as an orientation word from the
    // locale data.
    EXPECT_EQ(en->get_html_dir_attr("ar", true), "rtl");
    EXPECT_EQ(en->get_html_dir_attr("right-to-left"), "rtl");
    EXPECT_EQ(en->get_locale_display_pattern(), "{0} ({1})");
    // A region the data lacks falls back to the language.
    EXPECT_EQ(en->get_locales_obj("de_zz")->tag(), "de");
    // An asset tag with a path character is refused before the function runs.
    int calls = 0;
    // Stands in for a file lookup with an asset for "pt" alone, and counts its calls so that the
    // test can tell whether a tag reached it.
    auto fn = [&](const std::string& tag) -> std::optional<std::string> {
        ++calls;
        if (tag == "pt") return "pt.js";
        return std::nullopt;
    };
    EXPECT_THROW(en->get_asset(fn, "../pt"), Orvane::Exception::InvalidParameter);
    EXPECT_EQ(calls, 0);
    // Nothing exists for the regional tag, so the lookup falls back to its language, "pt".
    EXPECT_EQ(en->get_asset(fn, "pt-BR"), "pt.js");
    EXPECT_EQ(en->get_asset(fn, "xx_yy"), std::nullopt);
}

}  // namespace
