/*
 * Holds the strict UTF-8 decoder to its rules in two ways. A small table fixes the offset and byte
 * reported for several kinds of malformed input, along with what the error text may reveal. A wide
 * sweep of short sequences then compares its verdict, valid or not, with ICU's.
 */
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
    // The offset names the byte that makes the sequence impossible, but a sequence that merely
    // ends too early is blamed on its lead byte: E2 82 gives offset 0, while E0 80 AF gives 1.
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
        // An arbitrary marker; decode must leave errno as it found it, even when it throws.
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

#include <unicode/ustring.h>

namespace {
// ICU's strict conversion as the independent judge of well-formed UTF-8.
bool icu_accepts(const std::string& s) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t len = 0;
    // Inputs here are at most four bytes, so 16 units cannot overflow and a failure status means
    // malformed input.
    UChar buf[16];
    u_strFromUTF8(buf, 16, &len, s.data(), static_cast<int32_t>(s.size()), &status);
    return U_SUCCESS(status);
}
}  // namespace

TEST(UTF8Strict, AgreesWithICUOnEveryShortSequence) {
    std::size_t checked = 0;
    auto check = [&](const std::string& s) {
        bool ours = Orvane::UTF8::Strict::first_invalid(s) == std::string_view::npos;
        // ASSERT_EQ leaves only this lambda, so a mismatch goes uncounted and the sweep continues.
        ASSERT_EQ(ours, icu_accepts(s)) << std::hex << static_cast<int>(static_cast<unsigned char>(s[0]));
        ++checked;
    };
    std::string s;
    for (int a = 0; a < 256; ++a) {
        check(std::string(1, static_cast<char>(a)));
        for (int b = 0; b < 256; ++b) {
            check(std::string{static_cast<char>(a), static_cast<char>(b)});
            // Leads outside E0 to F4 are settled within two bytes, so longer tails are tried only
            // where they can matter.
            if (a < 0xE0 || a > 0xF4) continue;
            for (int c : {0x00, 0x7F, 0x80, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF}) {
                s = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
                check(s);
                if (a >= 0xF0) {
                    for (int d : {0x41, 0x80, 0xBF, 0xC0}) check(s + static_cast<char>(d));
                }
            }
        }
    }
    EXPECT_GT(checked, 65536u);
}
