// sereal::encode: writes a nlohmann::json value as a plain Sereal document
// (protocol 3 or 4, raw body, no header suffix) that Perl's Sereal decoder
// and sereal::decode read back.
//
// Mapping: null is UNDEF; true/false the boolean tags TRUE/FALSE (Perl reads
// them as 1 and ""); integers the small forms, VARINT or ZIGZAG; doubles
// FLOAT when that holds them exactly, else DOUBLE; strings and binary values
// BINARY (short form up to 31 bytes), their bytes as they stand, so byte
// strings round-trip unchanged; arrays and objects references to an ARRAY or
// HASH (the short ARRAYREF/HASHREF forms up to 15 members), keys in the
// object's order. Nothing is shared or tracked.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "sereal/Error.hpp"

namespace sereal {

struct EncoderOptions {
    int protocol_version = 3;  // 3 or 4
};

// Deepest nesting of arrays and objects the encoder writes (as deep as the
// JSON readers accept; the encoder recurses once per level).
inline constexpr std::size_t ENCODE_MAX_DEPTH = 512;

// The document. Throws sereal::Error (Kind::Encode) for an unsupported
// protocol version, a discarded value, or nesting deeper than ENCODE_MAX_DEPTH.
std::string encode(const nlohmann::json& value, const EncoderOptions& options = {});

}  // namespace sereal
