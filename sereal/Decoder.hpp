// sereal::decode: reads a Sereal document (protocol 3 to 5, raw body) into a
// nlohmann::json value.
//
// Built for documents from an untrusted sender: every varint, length, count
// and offset is checked against the bytes that remain, nothing is allocated
// ahead of the bytes that would fill it, and the work done is bounded.
//
// Mapping:
//  * undef is null; the boolean tags (TRUE/FALSE, and YES/NO of protocol 5)
//    are true/false; integers are numbers (non-negative ones unsigned, as the
//    JSON reader gives them); FLOAT and DOUBLE are doubles.
//  * Strings keep their bytes: a BINARY string is taken as it stands (the
//    panel's byte strings hold UTF-8), a STR_UTF8 string must be valid UTF-8
//    when `validate_utf8` is set.
//  * References are transparent: REFN, WEAKEN, REFP and ALIAS give the value
//    they point at, so a structure referenced twice is decoded twice (a copy).
//    A back-reference must point at an earlier item flagged for tracking.
//  * Hash keys are strings (or a COPY of an earlier string); a key given twice
//    is refused. COPY must point at an earlier string.
//  * PAD bytes before a value, and after the top value, are skipped.
//
// Refused: objects of every form (OBJECT, OBJECTV and their FREEZE forms),
// regular expressions, LONG_DOUBLE (its layout depends on the sender's
// platform), compressed bodies (Snappy, zlib, zstd), protocols 1 and 2,
// reference cycles, arrays and hashes nested deeper than
// `max_recursion_depth`, bytes after the top value, and documents whose
// decoded value would take more memory than EXPANSION_FACTOR times their
// size plus EXPANSION_ALLOWANCE, or more than `max_decoded_bytes` in all.
// The memory is estimated as it is built: each value, each array slot, each
// hash entry and each string with its bytes, counting every copy that a
// back-reference or COPY makes. The user-metadata header is skipped, never
// decoded.
#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "sereal/Error.hpp"

namespace sereal {

// Bytes of decoded value allowed per document byte, and on top.
inline constexpr std::size_t EXPANSION_FACTOR = 64;
inline constexpr std::size_t EXPANSION_ALLOWANCE = std::size_t{1} << 20;
// Bytes of decoded value allowed whatever the document's size.
inline constexpr std::size_t MAX_DECODED_BYTES = std::size_t{512} << 20;

struct DecoderOptions {
    // Deepest nesting of arrays and hashes accepted (100 levels pass, 101 fail).
    std::size_t max_recursion_depth = 100;
    // Refuse STR_UTF8 strings that are not valid UTF-8.
    bool validate_utf8 = true;
    // Absolute bound of the decoded value's estimated memory.
    std::size_t max_decoded_bytes = MAX_DECODED_BYTES;
};

// The value the document holds. Throws sereal::Error.
nlohmann::json decode(std::string_view document, const DecoderOptions& options = {});

}  // namespace sereal
