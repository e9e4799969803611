// Hand-made documents: the forms Perl rarely writes, and hostile input.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sereal/Decoder.hpp"
#include "sereal/Encoder.hpp"

namespace {

using json = nlohmann::json;
using Kind = sereal::Error::Kind;

// The length is given because the header ends in a zero byte, at which a plain C string would
// stop. The last two bytes are the protocol version, 3, and the length of the empty suffix.
const std::string kHeader("=\xF3rl\x03\x00", 6);

// A protocol-3 document with `body` after an empty header suffix.
std::string doc(const std::string& body) { return kHeader + body; }
// Takes unsigned values so that bytes above 0x7f can be listed without a narrowing error. Zero
// bytes are kept.
std::string bytes(std::initializer_list<unsigned char> b) { return std::string(b.begin(), b.end()); }

// Gives the kind of error, or nullopt when the document is accepted. An exception of another type
// is not caught and fails the test that called this.
std::optional<Kind> refusal(const std::string& document) {
    try {
        sereal::decode(document);
    } catch (const sereal::Error& e) {
        return e.kind();
    }
    return std::nullopt;
}

TEST(SerealDecoder, AcceptedForms) {
    // Offsets in COPY and REFP items count body bytes from 1, so the first byte after the header
    // is offset 1. References leave no trace in the result: a reference to 5 decodes to 5. A
    // varint carries seven bits per byte, lowest first; 0x81 0x80 0x00 is therefore 1 written with
    // two needless bytes, which is accepted, and zigzag turns 4 into 2.
    const std::vector<std::tuple<const char*, std::string, json>> cases = {
        {"PAD before values and after the top value", doc(bytes({0x3f, 0x42, 0x3f, 0x01, 0x3f, 0x3f, 0x02, 0x3f})),
         json::array({1, 2})},
        {"UNDEF and CANONICAL_UNDEF", doc(bytes({0x42, 0x25, 0x39})), json::array({nullptr, nullptr})},
        {"TRUE/FALSE and YES/NO", doc(bytes({0x44, 0x3b, 0x3a, 0x35, 0x34})), json::array({true, false, true, false})},
        {"zigzag of a positive value", doc(bytes({0x21, 0x04})), 2},
        {"overlong varint", doc(bytes({0x20, 0x81, 0x80, 0x00})), 1},
        {"largest 10-byte varint", doc(bytes({0x20, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01})),
         std::numeric_limits<std::uint64_t>::max()},
        {"FLOAT and DOUBLE, little-endian", doc(bytes({0x42, 0x22, 0x00, 0x00, 0x20, 0xc0, 0x23, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f})),
         json::array({-2.5, 1.0})},
        {"BINARY keeps any byte", doc(bytes({0x26, 0x03, 0x00, 0xff, 0x80})), std::string("\x00\xff\x80", 3)},
        {"empty STR_UTF8", doc(bytes({0x27, 0x00})), ""},
        {"plain ARRAY and HASH without a reference", doc(bytes({0x2b, 0x01, 0x2a, 0x01, 0x61, 0x6b, 0x01})),
         json::array({{{"k", 1}}})},
        {"COPY of a string as a key and as a value",
         doc(bytes({0x42, 0x51, 0x63, 0x6b, 0x65, 0x79, 0x01, 0x51, 0x2f, 0x03, 0x2f, 0x03})),
         json::array({{{"key", 1}}, {{"key", "key"}}})},
        {"STR_UTF8 key", doc(bytes({0x51, 0x27, 0x02, 0xc3, 0xa9, 0x01})), {{"\xc3\xa9", 1}}},
        {"WEAKEN of a reference", doc(bytes({0x30, 0x28, 0x05})), 5},
        {"user metadata of any content is skipped", doc("").substr(0, 5) + bytes({0x02, 0xff, 0x3c, 0x07}), 7},
        {"protocol 5 header", std::string("=\xF3rl\x05\x00\x01", 7), 1},
    };
    for (const auto& [name, document, expected] : cases) {
        // Names the case in failure messages, since the cases share the same expectations.
        SCOPED_TRACE(name);
        try {
            EXPECT_EQ(sereal::decode(document), expected);
        } catch (const sereal::Error& e) {
            // A decoding error is recorded with its message and the loop goes on to the next case.
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(SerealDecoder, Refusals) {
    // The kinds are kept apart. Truncated means that the input ends before an item is complete,
    // Malformed that the bytes break the format, and Refused that the construct is recognised but
    // not supported, such as compression, objects or cycles. A huge count is Truncated because
    // even one byte per item would run past the end, and this has to be noticed before memory is
    // reserved for it. The copy into the middle of a string lands on 0x6f, read as a string of 15
    // bytes with just four left, so it is Truncated as well.
    const std::vector<std::tuple<const char*, std::string, Kind>> cases = {
        // Header
        {"empty input", "", Kind::Truncated},
        {"header without its version byte", "=\xF3rl", Kind::Truncated},
        {"not Sereal", "{\"a\":1}", Kind::Malformed},
        {"protocol 2 magic", std::string("=srl\x02\x00\x01", 7), Kind::Refused},
        {"protocol 6", std::string("=\xF3rl\x06\x00\x01", 7), Kind::Refused},
        {"protocol 2 under the new magic", std::string("=\xF3rl\x02\x00\x01", 7), Kind::Refused},
        {"UTF-8 encoded magic", std::string("=\xC3\xB3rl\x03\x00\x01", 8), Kind::Malformed},
        {"Snappy", std::string("=\xF3rl\x13\x00\x01", 7), Kind::Refused},
        {"incremental Snappy", std::string("=\xF3rl\x23\x00\x01", 7), Kind::Refused},
        {"zlib", std::string("=\xF3rl\x33\x00\x01", 7), Kind::Refused},
        {"zstd", std::string("=\xF3rl\x44\x00\x01", 7), Kind::Refused},
        {"unknown encoding", std::string("=\xF3rl\x53\x00\x01", 7), Kind::Malformed},
        {"header suffix past the end", std::string("=\xF3rl\x03\x09\x01", 7), Kind::Truncated},
        {"no body", std::string("=\xF3rl\x03\x00", 6), Kind::Truncated},
        // Varints, lengths and counts
        {"truncated varint", doc(bytes({0x20, 0x80})), Kind::Truncated},
        {"varint over 64 bits", doc(bytes({0x20, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02})),
         Kind::Malformed},
        {"varint of 11 bytes", doc(bytes({0x20, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x81, 0x00})),
         Kind::Malformed},
        {"truncated header-suffix length", std::string("=\xF3rl\x03\x80", 6), Kind::Truncated},
        {"BINARY longer than the document", doc(bytes({0x26, 0x05, 0x61})), Kind::Truncated},
        {"huge BINARY length", doc(bytes({0x26, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f})), Kind::Truncated},
        {"short binary past the end", doc(bytes({0x65, 0x61})), Kind::Truncated},
        {"huge ARRAY count", doc(bytes({0x2b, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f, 0x01})), Kind::Truncated},
        {"huge HASH count", doc(bytes({0x2a, 0xff, 0xff, 0xff, 0xff, 0x0f, 0x61, 0x61, 0x01})), Kind::Truncated},
        {"array shorter than its count", doc(bytes({0x43, 0x01})), Kind::Truncated},
        {"truncated FLOAT", doc(bytes({0x22, 0x00, 0x00})), Kind::Truncated},
        {"truncated DOUBLE", doc(bytes({0x23, 0, 0, 0, 0, 0, 0, 0})), Kind::Truncated},
        {"REFN at the end", doc(bytes({0x28})), Kind::Truncated},
        // Tags
        {"reserved tag", doc(bytes({0x36})), Kind::Malformed},
        {"MANY", doc(bytes({0x3c})), Kind::Malformed},
        {"PACKET_START", doc(bytes({0x3d})), Kind::Malformed},
        {"EXTEND", doc(bytes({0x3e, 0x00})), Kind::Malformed},
        {"tracked PAD", doc(bytes({0xbf, 0x01})), Kind::Malformed},
        {"LONG_DOUBLE", doc(bytes({0x24}) + std::string(16, '\0')), Kind::Refused},
        {"OBJECT", doc(bytes({0x2c, 0x63, 0x46, 0x6f, 0x6f, 0x50})), Kind::Refused},
        {"OBJECT_FREEZE", doc(bytes({0x32, 0x63, 0x46, 0x6f, 0x6f, 0x61, 0x78})), Kind::Refused},
        {"REGEXP", doc(bytes({0x31, 0x61, 0x78, 0x60})), Kind::Refused},
        {"bytes after the top value", doc(bytes({0x01, 0x01})), Kind::Malformed},
        // Strings
        {"invalid UTF-8", doc(bytes({0x27, 0x01, 0xff})), Kind::Malformed},
        {"UTF-8 surrogate", doc(bytes({0x27, 0x03, 0xed, 0xa0, 0x80})), Kind::Malformed},
        {"overlong UTF-8", doc(bytes({0x27, 0x02, 0xc0, 0xaf})), Kind::Malformed},
        {"UTF-8 above U+10FFFF", doc(bytes({0x27, 0x04, 0xf4, 0x90, 0x80, 0x80})), Kind::Malformed},
        {"UTF-8 cut short", doc(bytes({0x27, 0x02, 0xe2, 0x98})), Kind::Malformed},
        {"invalid UTF-8 key", doc(bytes({0x51, 0x27, 0x01, 0xff, 0x01})), Kind::Malformed},
        // Hashes
        {"duplicate key", doc(bytes({0x52, 0x61, 0x61, 0x01, 0x61, 0x61, 0x02})), Kind::Malformed},
        {"integer key", doc(bytes({0x51, 0x01, 0x01})), Kind::Malformed},
        {"PAD before a key", doc(bytes({0x51, 0x3f, 0x61, 0x6b, 0x01})), Kind::Malformed},
        {"tracked key", doc(bytes({0x51, 0xe1, 0x6b, 0x01})), Kind::Malformed},
        // Back-references and copies
        {"REFP to an untracked item", doc(bytes({0x42, 0x28, 0x2b, 0x00, 0x29, 0x03})), Kind::Malformed},
        {"REFP to offset 0", doc(bytes({0x42, 0x81, 0x29, 0x00})), Kind::Malformed},
        {"REFP past the end", doc(bytes({0x42, 0x81, 0x29, 0x7f})), Kind::Malformed},
        {"REFP to its enclosing array (cycle)", doc(bytes({0x28, 0xc1, 0x29, 0x02})), Kind::Refused},
        {"ALIAS to its enclosing hash (cycle)", doc(bytes({0xd1, 0x61, 0x61, 0x2e, 0x01})), Kind::Refused},
        {"tracked reference to itself", doc(bytes({0xa8, 0x29, 0x01})), Kind::Refused},
        {"COPY forward", doc(bytes({0x42, 0x2f, 0x03, 0x61, 0x61})), Kind::Malformed},
        {"COPY of itself", doc(bytes({0x42, 0x01, 0x2f, 0x03})), Kind::Malformed},
        {"COPY of an integer", doc(bytes({0x42, 0x05, 0x2f, 0x02})), Kind::Malformed},
        {"COPY of an array", doc(bytes({0x42, 0x41, 0x01, 0x2f, 0x02})), Kind::Malformed},
        {"COPY of a COPY", doc(bytes({0x43, 0x61, 0x61, 0x2f, 0x02, 0x2f, 0x04})), Kind::Malformed},
        {"COPY into the middle of a string", doc(bytes({0x42, 0x63, 0x6f, 0x61, 0x61, 0x2f, 0x03})), Kind::Truncated},
    };
    for (const auto& [name, document, kind] : cases) {
        SCOPED_TRACE(name);
        // Compares the exact kind; a document that is accepted yields nullopt and fails too.
        EXPECT_EQ(refusal(document), kind);
    }
}

// A document of `levels` nested one-element arrays, short or long form.
std::string nested(int levels, bool long_form) {
    std::string body;
    // Both forms add one array per level. The long one spells out the reference and the count,
    // three bytes instead of one.
    for (int i = 0; i < levels; ++i) body += long_form ? bytes({0x28, 0x2b, 0x01}) : bytes({0x41});
    return doc(body + bytes({0x01}));
}

TEST(SerealDecoder, NestingLimit) {
    for (bool long_form : {false, true}) {
        SCOPED_TRACE(long_form ? "REFN ARRAY" : "ARRAYREF_1");
        // 100 levels is the default limit, and the last permitted value is tested next to the
        // first refused one. The long form must give the same result, so the reference in front of
        // an array is not counted as a level.
        EXPECT_EQ(refusal(nested(100, long_form)), std::nullopt);
        EXPECT_EQ(refusal(nested(101, long_form)), Kind::Limit);
    }
    sereal::DecoderOptions shallow;
    // The option replaces the default: two levels pass and three do not.
    shallow.max_recursion_depth = 2;
    EXPECT_NO_THROW(sereal::decode(nested(2, false), shallow));
    EXPECT_THROW(sereal::decode(nested(3, false), shallow), sereal::Error);
    // A back-reference copies its target into place, and the copy counts
    // towards the depth where it lands.
    std::string body = bytes({0x42});
    for (int i = 0; i < 60; ++i) body += bytes({0xc1});  // tracked ARRAYREF_1, 60 levels
    body += bytes({0x01});
    // The first element of the outer array is the tracked 60-level chain at offset 2. Here the
    // second element is wrapped in 40 more arrays before it refers back to that chain.
    std::string deep = body;
    for (int i = 0; i < 40; ++i) deep += bytes({0x41});
    // 101 levels in all, one over the limit, although no part of the document is written deeper
    // than 61.
    EXPECT_EQ(refusal(doc(deep + bytes({0x29, 0x02}))), Kind::Limit);  // 1 + 40 + 60 levels
    // Without the extra 40 arrays the copy ends at 1 + 60 levels and is accepted.
    EXPECT_EQ(refusal(doc(body + bytes({0x29, 0x02}))), std::nullopt);
}

TEST(SerealDecoder, ReferenceChainsUseNoStack) {
    // References are far more numerous than the limit of 100 levels and still decode, so they do
    // not count as nesting. The decoder must walk such a chain in a loop, as one call per
    // reference could exhaust the stack.
    std::string body(200000, '\x28');  // 200000 nested REFN
    EXPECT_EQ(sereal::decode(doc(body + bytes({0x07}))), 7);
    std::string weak;
    // Alternates WEAKEN and REFN, so the loop has to handle both kinds of wrapper in one chain.
    for (int i = 0; i < 100000; ++i) weak += bytes({0x30, 0x28});
    EXPECT_EQ(sereal::decode(doc(weak + bytes({0x07}))), 7);
}

TEST(SerealDecoder, BackReferencesCannotExpandWithoutBound) {
    // Each level is an array holding two references to the level before it.
    // 25 levels (offsets stay one-byte varints) would give 2^25.
    std::string body = bytes({0x2b, 0x19, 0xc1, 0x01});  // ARRAY of 25: first a tracked [1]
    unsigned char previous = 3;                           // body offset of that tracked array
    // Starts at 1 because the tracked [1] is already the first of the 25 elements.
    for (int i = 1; i < 25; ++i) {
        // The offset of the byte about to be appended, counted from 1. It is 5 in the first round
        // and grows by 5 to 120 in the last, which stays below 128 and so fits a one-byte varint.
        const auto here = static_cast<unsigned char>(body.size() + 1);
        body += bytes({0xc2, 0x29, previous, 0x29, previous});  // tracked [REFP previous, REFP previous]
        previous = here;
    }
    // The body is only 124 bytes long, so the decoder has to charge the copies as it makes them; a
    // check of the input size would not notice.
    EXPECT_EQ(refusal(doc(body)), Kind::Limit);

    // Many copies of one long string.
    std::string copies = bytes({0x2b, 0xfe, 0x7f, 0x26, 0xa0, 0x9c, 0x01}) + std::string(20000, 'x');
    // The array announces 0x3ffe items: the string of 20000 bytes at offset 4, then copies of it
    // at two bytes each. About 53 KB of input would become some 327 MB.
    for (int i = 1; i < 0x3ffe; ++i) copies += bytes({0x2f, 0x04});
    EXPECT_EQ(refusal(doc(copies)), Kind::Limit);
}

TEST(SerealDecoder, ManySmallContainersCannotExpandWithoutBound) {
    // An ARRAY of 2^20 values, each one byte: integers fit the allowance of
    // a document of this size, empty hashes (a map each) do not.
    const auto array_of = [](unsigned char item) {
        // The three bytes after the array tag are the varint for 2^20. The same one-byte item is
        // then repeated that many times.
        return doc(bytes({0x2b, 0x80, 0x80, 0x40}) + std::string(std::size_t{1} << 20, static_cast<char>(item)));
    };
    // A large but honest document must still decode, so the allowance grows with the size of the
    // input.
    EXPECT_EQ(sereal::decode(array_of(0x01)).size(), std::size_t{1} << 20);
    // The item count and the document size are the same as for the integers. The refusal shows
    // that the memory taken by an empty container is counted, not just the number of values.
    EXPECT_EQ(refusal(array_of(0x50)), Kind::Limit);       // HASHREF_0
    EXPECT_EQ(refusal(array_of(0x40)), Kind::Limit);       // ARRAYREF_0

    // The absolute bound holds whatever the document's size.
    sereal::DecoderOptions small;
    small.max_decoded_bytes = 4096;
    // A small document still fits under the lowered bound.
    EXPECT_EQ(sereal::decode(doc(bytes({0x42, 0x01, 0x02})), small), json::array({1, 2}));
    try {
        // This document passed above with the default options, so the refusal comes from
        // max_decoded_bytes alone.
        sereal::decode(array_of(0x01), small);
        FAIL() << "decoded";
    } catch (const sereal::Error& e) {
        EXPECT_EQ(e.kind(), Kind::Limit);
    }
}

TEST(SerealDecoder, ErrorsGiveTheOffsetNotTheContents) {
    const std::string secret = "hunter2-session-token";
    // The length is part of the tag byte: 0x60 plus 21 for this text. After the valid string comes
    // a second one holding 0xff, which is not UTF-8, so decoding fails once the secret has already
    // been read.
    std::string body = bytes({0x42, static_cast<unsigned char>(0x60 + secret.size())}) + secret + bytes({0x27, 0x01, 0xff});
    try {
        sereal::decode(doc(body));
        FAIL() << "decoded";
    } catch (const sereal::Error& e) {
        // The error offset counts from 0 at the start of the document, header included, unlike the
        // offsets inside the format. Here it is 6 + 2 + 21 = 29, the tag of the bad string and not
        // the bad byte within it.
        EXPECT_EQ(e.offset(), kHeader.size() + 2 + secret.size());
        // Error messages may end up in logs, so they must give the position without quoting the
        // input.
        EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("at byte"), std::string::npos) << e.what();
    }
}

}  // namespace
