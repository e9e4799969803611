#include <gtest/gtest.h>

#include <cerrno>

#include "Orvane/Exception.hpp"
#include "Orvane/UTF8/Strict.hpp"

TEST(UTF8Strict, AcceptsWellFormedAndNamesOnlyOffsetAndByte) {
    for (std::string ok : {"", "plain", "é€😀", "\xEF\xBF\xBF", "\xF4\x8F\xBF\xBF"})
        EXPECT_EQ(Orvane::UTF8::Strict::decode(ok), ok);

    struct Bad {
        std::string bytes;
        std::size_t offset;
        unsigned byte;
    };
    const Bad bad[] = {
        {"secret\xFF", 6, 0xFF},
        {"ab\xC3", 2, 0xC3},               // cut off
        {"\xC3\x28", 1, 0x28},             // bad continuation
        {"\xC0\xAF", 0, 0xC0},             // overlong "/"
        {"\xE0\x80\xAF", 1, 0x80},         // overlong
        {"\xED\xA0\x80", 1, 0xA0},         // surrogate
        {"\xF4\x90\x80\x80", 1, 0x90},     // above U+10FFFF
        {"\xF5\x80\x80\x80", 0, 0xF5},
        {"\xE2\x82", 0, 0xE2},
        {"x\x80", 1, 0x80},                // lone continuation
    };
    for (const auto& b : bad) {
        errno = 77;
        try {
            Orvane::UTF8::Strict::decode(b.bytes);
            ADD_FAILURE() << b.offset;
        } catch (const Orvane::Exception::InvalidParameter& e) {
            EXPECT_EQ(e.get("offset"), b.offset);
            EXPECT_EQ(e.get("byte"), b.byte);
            std::string text = e.to_string_no_id();
            EXPECT_EQ(text.find("secret"), std::string::npos) << text;
            EXPECT_NE(text.find("offset " + std::to_string(b.offset)), std::string::npos) << text;
        }
        EXPECT_EQ(errno, 77);
    }
}
