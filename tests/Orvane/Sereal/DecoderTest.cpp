/*
 * Passes records through the Sereal encoder and back, then feeds the decoder documents it must
 * refuse. Every refusal has to arrive as a DecodeError that gives its kind, offset and reason,
 * leaves errno as it was and doesn't repeat the document's contents.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "Orvane/Sereal/Decoder.hpp"
#include "sereal/Encoder.hpp"

namespace {

using json = nlohmann::json;
using Orvane::Exception::Sereal::DecodeError;

// The length is given because the last byte is zero, which construction from a plain C string
// would drop.
const std::string kHeader("=\xF3rl\x03\x00", 6);

TEST(OrvaneSerealDecoder, DecodesAChildRecord) {
    const json record = {{"_exception", "(EID abc) The file is missing."},
                         {"_full_exception_text", "The file is missing.\n at line 1"},
                         {"_structured_exception",
                          {{"class", "Orvane::Exception::IO::FileOpenError"},
                           {"metadata", {{"error", 2}, {"path", "/home/u/x"}}},
                           {"metadata_errno", 2}}}};
    const auto decoder = Orvane::Sereal::Decoder::create();
    EXPECT_EQ(decoder.decode(sereal::encode(record)), record);
    // An empty array must come back as an array, not as null or an object.
    EXPECT_EQ(decoder.decode(sereal::encode({{"_return", json::array()}}, {4})), json({{"_return", json::array()}}));
}

TEST(OrvaneSerealDecoder, RefusalsAreDecodeErrors) {
    std::string deep = kHeader + std::string(101, '\x41') + "\x01";
    // The object row is split into two literals because F is a hex digit: written in one, it would
    // be read as part of the \x63 escape.
    const std::vector<std::tuple<const char*, std::string, const char*>> cases = {
        {"depth 101", deep, "limit"},
        {"object", kHeader + "\x2c\x63" "Foo\x50", "refused"},
        {"zlib body", std::string("=\xF3rl\x33\x00\x01", 7), "refused"},
        {"Snappy body", std::string("=\xF3rl\x23\x00\x01", 7), "refused"},
        {"cut short", kHeader + "\x67secret", "truncated"},
        {"invalid UTF-8", kHeader + "\x42\x66secret\x27\x01\xff", "malformed"},
    };
    const auto decoder = Orvane::Sereal::Decoder::create();
    for (const auto& [name, document, kind] : cases) {
        SCOPED_TRACE(name);
        // A marker value: the decoder must leave it in place even when it throws.
        errno = EBADF;
        try {
            decoder.decode(document);
            ADD_FAILURE() << "decoded";
        } catch (const DecodeError& e) {
            EXPECT_EQ(errno, EBADF);
            EXPECT_TRUE(e.isa("Sereal::DecodeError"));
            EXPECT_EQ(e.get("kind"), kind);
            EXPECT_TRUE(e.get("offset").is_number());
            const std::string text = e.to_string_no_id();
            EXPECT_NE(text.find(e.get("reason").get<std::string>()), std::string::npos) << text;
            // Two of the documents contain this word, so a message that quoted its input would be
            // caught here.
            EXPECT_EQ(text.find("secret"), std::string::npos) << text;
        }
    }
    // 100 levels still decode and 101 don't, which pins the limit from both sides.
    EXPECT_NO_THROW(decoder.decode(kHeader + std::string(100, '\x41') + "\x01"));
}

}  // namespace
