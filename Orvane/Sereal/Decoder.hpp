// Orvane::Sereal::Decoder: the one Sereal decoder configuration the panel
// accepts, for the records that forked children send back to their parent.
//
// A child may have run as an account user, so its record is untrusted. The
// decoder refuses objects (and never blesses anything), validates UTF-8
// strings, refuses compressed bodies (Snappy, zlib, zstd) and nesting deeper
// than MAX_RECURSION_DEPTH; see sereal/Decoder.hpp for the full mapping of a
// document to a json value and everything else it refuses.
#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Orvane/Exception.hpp"

namespace Orvane::Exception::Sereal {
// Fields: "reason" (what was wrong), "offset" (byte offset into the document)
// and "kind" ("malformed", "truncated", "refused" or "limit").
ORVANE_EXCEPTION_CLASS_WITH_MESSAGE(DecodeError, Error, "Sereal::DecodeError");
}  // namespace Orvane::Exception::Sereal

namespace Orvane::Sereal {

class Decoder {
public:
    // Deepest nesting of arrays and hashes: 100 levels decode, 101 fail.
    static constexpr std::size_t MAX_RECURSION_DEPTH = 100;

    // A decoder with the fixed options (refuse_objects, no_bless_objects,
    // validate_utf8, refuse_snappy, max_recursion_depth 100). Never throws.
    static Decoder create() { return Decoder(); }

    // The value `document` holds. Throws Exception::Sereal::DecodeError;
    // its message never quotes the document. errno is unchanged.
    nlohmann::json decode(std::string_view document) const;

private:
    Decoder() = default;
};

}  // namespace Orvane::Sereal
