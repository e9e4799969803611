/*
 * Tests the string helpers for case, matching, trimming and unquoting, mostly through tables of
 * input and expected result. They work on bytes and ASCII rules, so UTF-8 text beyond ASCII has to
 * come through unchanged.
 */
#include <gtest/gtest.h>

#include "Orvane/StringFunc/Case.hpp"
#include "Orvane/StringFunc/Match.hpp"
#include "Orvane/StringFunc/Trim.hpp"
#include "Orvane/StringFunc/UnquoteMeta.hpp"

using namespace Orvane::StringFunc;
using nlohmann::json;

TEST(StringFunc, CaseIsAsciiOnly) {
    EXPECT_EQ(Case::ToUpper("abcXYZ09-ßé"), "ABCXYZ09-ßé");
    EXPECT_EQ(Case::ToLower("ABCxyz\xC3\x89"), "abcxyz\xC3\x89");  // É stays
}

TEST(StringFunc, MatchTable) {
    // The i columns are for the variants that ignore case. An empty second string matches at both
    // ends, and one longer than the text never matches.
    struct Row {
        const char *text, *other;
        bool begin, end, ibegin, iend;
    };
    const Row rows[] = {
        {"abc", "bc", false, true, false, true},
        {"abc", "x", false, false, false, false},
        {"abc", "AB", false, false, true, false},
        {"abc", "BC", false, false, false, true},
        {"abc", "", true, true, true, true},
        {"ab", "abc", false, false, false, false},
        {"abc", "abc", true, true, true, true},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Match::beginmatch(r.text, r.other), r.begin) << r.text << "/" << r.other;
        EXPECT_EQ(Match::endmatch(r.text, r.other), r.end) << r.text << "/" << r.other;
        EXPECT_EQ(Match::ibeginmatch(r.text, r.other), r.ibegin) << r.text << "/" << r.other;
        EXPECT_EQ(Match::iendmatch(r.text, r.other), r.iend) << r.text << "/" << r.other;
    }
}

TEST(StringFunc, WhiteSpaceTrim) {
    // Only the ends are trimmed; the space between a and b stays.
    EXPECT_EQ(Trim::ws_trim(" \t\r\n\v\f a b \n"), "a b");
    EXPECT_EQ(Trim::ws_trim("   "), "");
    EXPECT_EQ(Trim::ws_trim("x"), "x");
    EXPECT_EQ(Trim::ws_trim("\xC2\xA0x"), "\xC2\xA0x");  // no-break space is not ASCII white space

    // Given a pointer, ws_trim changes the string itself and returns the result as well.
    std::string s = "  in place ";
    EXPECT_EQ(Trim::ws_trim(&s), "in place");
    EXPECT_EQ(s, "in place");

    // An entry of nothing but white space becomes empty but keeps its place in the list.
    std::vector<std::string> list = {" a", "b ", " "};
    Trim::ws_trim_array(list);
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b", ""}));
    // Numbers and null in a JSON array are passed over, not turned into strings.
    json arr = json::array({" a ", 5, nullptr});
    Trim::ws_trim_array(arr);
    EXPECT_EQ(arr, json::array({"a", 5, nullptr}));
    json obj = {{"k", " v "}, {"n", 1}};
    Trim::ws_trim_hash_values(obj);
    EXPECT_EQ(obj, (json{{"k", "v"}, {"n", 1}}));
    std::map<std::string, std::string> m = {{"k", "\tv\n"}};
    Trim::ws_trim_hash_values(m);
    EXPECT_EQ(m["k"], "v");
}

TEST(StringFunc, TrimTakesCharacterSetLiterally) {
    // The expected results of trim, ltrim and rtrim for the same text and set of characters.
    struct Row {
        const char *text, *chars, *both, *left, *right;
    };
    // The sets are made of characters with a meaning in regular expressions, which must lose it
    // here. "a-z" means just a, - and z, so it empties the text "a-z" but takes nothing from
    // "bcd".
    const Row rows[] = {
        {"xxabcxx", "x", "abc", "abcxx", "xxabc"},
        {"]^-\\a]^-\\", "]^-\\", "a", "a]^-\\", "]^-\\a"},
        {"a-z", "a-z", "", "", ""},
        {"bcd", "a-z", "bcd", "bcd", "bcd"},  // "-" is no range
        {".*a.*", ".*", "a", "a.*", ".*a"},
        {"abc", "", "abc", "abc", "abc"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Trim::trim(r.text, r.chars), r.both) << r.text;
        EXPECT_EQ(Trim::ltrim(r.text, r.chars), r.left) << r.text;
        EXPECT_EQ(Trim::rtrim(r.text, r.chars), r.right) << r.text;
    }
    // begintrim and endtrim remove one whole string, once. ltrim with the characters "pre" would
    // strip both copies and leave "-x".
    EXPECT_EQ(Trim::begintrim("prepre-x", "pre"), "pre-x");
    EXPECT_EQ(Trim::endtrim("x.txt.txt", ".txt"), "x.txt");
    EXPECT_EQ(Trim::begintrim("abc", "x"), "abc");
    // An ending longer than the text can't match, so the text stays as it is.
    EXPECT_EQ(Trim::endtrim("abc", "abcd"), "abc");
}

TEST(StringFunc, UnquoteMetaDropsEachEscapingBackslash) {
    const std::pair<const char*, const char*> rows[] = {
        {R"(a\ b\"c)", R"(a b"c)"},  // escaped space and quote
        {R"(a\\\\b)", R"(a\\b)"},   // an escaped backslash stays one
        {R"(end\)", R"(end\)"},        // a final lone backslash stays
        {"", ""},
    };
    // Backslashes are taken in pairs from the left: four become two.
    for (const auto& [in, out] : rows) EXPECT_EQ(UnquoteMeta::unquotemeta(in), out) << in;
}
