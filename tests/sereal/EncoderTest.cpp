/*
 * Checks the encoder in three ways: exact bytes for single values, equality after a trip through
 * the decoder, and inputs that must throw. The tests share no state, so their order doesn't
 * matter. The byte comparisons notice a switch to another valid form of a value, which a round
 * trip alone would let through.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "sereal/Decoder.hpp"
#include "sereal/Encoder.hpp"
#include "Perl.hpp"

namespace {

using json = nlohmann::json;
using sereal_test::hex;

TEST(SerealEncoder, HeaderAndForms) {
    // -17 is zigzagged to 2 * 17 - 1 = 33, hex 21, which follows the tag 21. Infinity fits the
    // four-byte float form, while 1e300 needs the eight-byte double.
    const std::vector<std::pair<json, std::string>> cases = {
        {nullptr, "25"},
        {true, "3b"},
        {false, "3a"},
        {json(std::int64_t{-17}), "2121"},
        {json(std::numeric_limits<std::int64_t>::min()), "21ffffffffffffffffff01"},
        {json(std::numeric_limits<std::uint64_t>::max()), "20ffffffffffffffffff01"},
        {json(1e300), "239c7500883ce4377e"},
        {json(std::numeric_limits<double>::infinity()), "220000807f"},
        {json::binary({0x00, 0xff}), "6200ff"},
    };
    for (const auto& [value, body] : cases) {
        EXPECT_EQ(hex(sereal::encode(value)), "3df3726c0300" + body) << value.dump();
    }
    EXPECT_EQ(hex(sereal::encode(1, {4})), "3df3726c040001");
}

TEST(SerealEncoder, RoundTripsThroughTheDecoder) {
    const json value = {{"_return", json::array({1, -1, 2.5, "x", std::string(40, 'y'), nullptr, true})},
                        {"_exception", std::string("\xff\x00 bytes", 8)},
                        {"nested", json::array({json::object(), json::array({json::array()})})}};
    for (int version : {3, 4}) EXPECT_EQ(sereal::decode(sereal::encode(value, {version})), value);
    // NaN compares unequal to itself, so it can't be part of the value compared above.
    const double nan = sereal::decode(sereal::encode(std::nan(""))).get<double>();
    EXPECT_TRUE(std::isnan(nan));
}

TEST(SerealEncoder, Errors) {
    EXPECT_THROW(sereal::encode(1, {5}), sereal::Error);
    EXPECT_THROW(sereal::encode(1, {2}), sereal::Error);
    EXPECT_THROW(sereal::encode(json(json::value_t::discarded)), sereal::Error);

    json deep = 1;
    auto wrap = [&deep] {
        json a = json::array();
        a.push_back(std::move(deep));
        deep = std::move(a);
    };
    // The innermost 1 is no level of its own: ENCODE_MAX_DEPTH arrays around it still encode, and
    // one more throws.
    for (std::size_t i = 0; i < sereal::ENCODE_MAX_DEPTH; ++i) wrap();
    EXPECT_NO_THROW(sereal::encode(deep));
    wrap();
    try {
        sereal::encode(deep);
        FAIL() << "encoded";
    } catch (const sereal::Error& e) {
        EXPECT_EQ(e.kind(), sereal::Error::Kind::Encode);
    }
}

}  // namespace
