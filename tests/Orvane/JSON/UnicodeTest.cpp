#include <string>

#include <gtest/gtest.h>

#include "Orvane/Exception.hpp"
#include "Orvane/JSON.hpp"
#include "Orvane/JSON/FailOK.hpp"
#include "Orvane/JSON/Unicode.hpp"

namespace U = Orvane::JSON::Unicode;

TEST(UnicodeEscapes, RewritesOnlyRealEscapes) {
    struct Row {
        std::string in, out;
        std::size_t count;
    };
    const Row rows[] = {
        {R"("\u0041")", R"("A")", 1},
        {R"("\\u0041")", R"("\\u0041")", 0},      // an escaped backslash, then text
        {R"("\\\u0041")", R"("\\A")", 1},         // odd run: the last backslash escapes
        {R"("\ud83d\ude00")", "\"\xf0\x9f\x98\x80\"", 2},
        {R"("\u00e9\u20AC")", "\"\xc3\xa9\xe2\x82\xac\"", 2},
        {R"("\u001f\u005c\u0022")", R"("\u001f\u005c\u0022")", 0},  // stay escaped
        {R"("\u12")", R"("\u12")", 0},
        {"plain", "plain", 0},
    };
    for (const auto& r : rows) {
        std::string t = r.in;
        EXPECT_EQ(U::replace_unicode_escapes_with_utf8(t), r.count) << r.in;
        EXPECT_EQ(t, r.out) << r.in;
        // The readers decode the same text to the same value.
        if (r.in.front() == '"' && r.count > 0) {
            EXPECT_EQ(Orvane::JSON::Load(r.in), Orvane::JSON::Load(t)) << r.in;
        }
    }
}

TEST(UnicodeEscapes, RefusesBrokenSurrogates) {
    for (std::string t : {R"("\ude00")", R"("\ud83d")", R"("\ud83dx")", R"("\ud83d\u0041")", R"("\ud83d\ud83d")"}) {
        const std::string before = t;
        EXPECT_THROW(U::replace_unicode_escapes_with_utf8(t), Orvane::Exception::InvalidParameter) << before;
    }
}

TEST(JSONFailOK, GivesNullInsteadOfThrowing) {
    EXPECT_TRUE(Orvane::JSON::FailOK::LoadJSONModule());
    EXPECT_TRUE(Orvane::JSON::FailOK::LoadFile("/nonexistent/x.json").is_null());
    EXPECT_TRUE(Orvane::JSON::FailOK::LoadFile(-1).is_null());
}
