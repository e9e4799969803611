/*
 * Runs sereal::decode with one fixed set of options and turns its errors into DecodeError, with
 * the reason, offset and kind as fields.
 */
#include "Orvane/Sereal/Decoder.hpp"

#include "Orvane/ErrnoGuard.hpp"
#include "sereal/Decoder.hpp"

namespace Orvane::Exception::Sereal {

// The order of the pushes matters: the first argument fills [_1], the second [_2].
std::string DecodeError::fields_phrase(Args& args) const {
    args.push_back(get("reason"));
    args.push_back(get("offset"));
    return "The Sereal document could not be decoded: [_1] (at byte [_2]).";
}

}  // namespace Orvane::Exception::Sereal

namespace Orvane::Sereal {
namespace {

// Encode has its own case instead of a default, which lets the compiler warn when a new kind is
// not handled. It ends as "malformed".
const char* kind_name(sereal::Error::Kind kind) {
    switch (kind) {
        case sereal::Error::Kind::Malformed: return "malformed";
        case sereal::Error::Kind::Truncated: return "truncated";
        case sereal::Error::Kind::Refused: return "refused";
        case sereal::Error::Kind::Limit: return "limit";
        case sereal::Error::Kind::Encode: break;
    }
    return "malformed";
}

}  // namespace

nlohmann::json Decoder::decode(std::string_view document) const {
    ErrnoGuard keep;
    sereal::DecoderOptions options;
    options.max_recursion_depth = MAX_RECURSION_DEPTH;
    options.validate_utf8 = true;
    try {
        // Only sereal::Error is translated; other exceptions, such as std::bad_alloc, pass through
        // unchanged.
        return sereal::decode(document, options);
    } catch (const sereal::Error& e) {
        throw Exception::Sereal::DecodeError(Exception::Fields{{"reason", e.reason()},
                                                              {"offset", e.offset()},
                                                              {"kind", kind_name(e.kind())}});
    }
}

}  // namespace Orvane::Sereal
