// sereal::tag: the byte values of the Sereal document format (protocol 3 to 5)
// shared by the decoder and the encoder.
#pragma once

#include <cstdint>
#include <string_view>

namespace sereal::tag {

// Magic of protocol 3 and later, of protocols 1 and 2, and the protocol 3
// magic after a stray UTF-8 encoding of the whole document.
inline constexpr std::string_view MAGIC = "=\xF3rl";
inline constexpr std::string_view MAGIC_V1 = "=srl";
inline constexpr std::string_view MAGIC_UTF8 = "=\xC3\xB3rl";

// Encoding types (high nibble of the version byte).
inline constexpr std::uint8_t ENCODING_RAW = 0;
inline constexpr std::uint8_t ENCODING_SNAPPY = 1;
inline constexpr std::uint8_t ENCODING_SNAPPY_INCREMENTAL = 2;
inline constexpr std::uint8_t ENCODING_ZLIB = 3;
inline constexpr std::uint8_t ENCODING_ZSTD = 4;

inline constexpr std::uint8_t POS_LOW = 0x00;   // 0..15 in the low bits
inline constexpr std::uint8_t NEG_LOW = 0x10;   // -16..-1: tag - 32
inline constexpr std::uint8_t VARINT = 0x20;
inline constexpr std::uint8_t ZIGZAG = 0x21;
inline constexpr std::uint8_t FLOAT = 0x22;
inline constexpr std::uint8_t DOUBLE = 0x23;
inline constexpr std::uint8_t LONG_DOUBLE = 0x24;
inline constexpr std::uint8_t UNDEF = 0x25;
inline constexpr std::uint8_t BINARY = 0x26;
inline constexpr std::uint8_t STR_UTF8 = 0x27;
inline constexpr std::uint8_t REFN = 0x28;
inline constexpr std::uint8_t REFP = 0x29;
inline constexpr std::uint8_t HASH = 0x2A;
inline constexpr std::uint8_t ARRAY = 0x2B;
inline constexpr std::uint8_t OBJECT = 0x2C;
inline constexpr std::uint8_t OBJECTV = 0x2D;
inline constexpr std::uint8_t ALIAS = 0x2E;
inline constexpr std::uint8_t COPY = 0x2F;
inline constexpr std::uint8_t WEAKEN = 0x30;
inline constexpr std::uint8_t REGEXP = 0x31;
inline constexpr std::uint8_t OBJECT_FREEZE = 0x32;
inline constexpr std::uint8_t OBJECTV_FREEZE = 0x33;
inline constexpr std::uint8_t NO = 0x34;    // protocol 5 booleans
inline constexpr std::uint8_t YES = 0x35;
inline constexpr std::uint8_t CANONICAL_UNDEF = 0x39;
inline constexpr std::uint8_t BOOL_FALSE = 0x3A;  // TRUE and FALSE of protocol 3
inline constexpr std::uint8_t BOOL_TRUE = 0x3B;
inline constexpr std::uint8_t PAD = 0x3F;
inline constexpr std::uint8_t ARRAYREF_LOW = 0x40;     // count in the low 4 bits
inline constexpr std::uint8_t HASHREF_LOW = 0x50;      // count in the low 4 bits
inline constexpr std::uint8_t SHORT_BINARY_LOW = 0x60;  // length in the low 5 bits
inline constexpr std::uint8_t TRACK_FLAG = 0x80;

inline constexpr std::uint8_t SHORT_COUNT_MAX = 15;
inline constexpr std::uint8_t SHORT_BINARY_MAX = 31;

}  // namespace sereal::tag
