/*
 * Turns an uncompressed Sereal document of protocol version 3 to 5 into a JSON value, throwing
 * Error with a kind, an offset and a reason when the input is malformed, truncated, refused or too
 * large. decode() builds a Reader for one document; it checks the header, then value() reads one
 * item and calls itself through array() and hash() for nested ones. These methods share one read
 * position, which copies and back-references move backwards for a while and then restore. They
 * also share a budget that shrinks with what is built, and a table of tracked items that
 * back-references may point at.
 */
#include "sereal/Decoder.hpp"

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "sereal/Protocol.hpp"

namespace sereal {
namespace {

using json = nlohmann::json;
using Kind = Error::Kind;

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
        // C0 and C1 could only start overlong forms and F5 upwards would pass U+10FFFF, so they
        // end in the last branch, as does a continuation byte with no lead byte.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            // Narrowing the second byte is enough for the special cases: E0 80 80 would be an
            // overlong zero, and ED A0 80 would be the surrogate U+D800.
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        // Since i < n the subtraction cannot wrap, and a character cut off by the end of the
        // string fails before its missing bytes are read.
        if (n - i < len) return false;
        const auto c1 = static_cast<unsigned char>(s[i + 1]);
        if (c1 < lo || c1 > hi) return false;
        for (std::size_t k = 2; k < len; ++k) {
            const auto ck = static_cast<unsigned char>(s[i + k]);
            if (ck < 0x80 || ck > 0xBF) return false;
        }
        i += len;
    }
    return true;
}

// Stores a non-negative number as unsigned, the type that small positive tags and VARINT also
// produce, so a number has the same JSON type whichever way it was encoded.
json integer(std::int64_t v) {
    if (v >= 0) return json(static_cast<std::uint64_t>(v));
    return json(v);
}

// Expects the track flag to be stripped already: a byte with that flag set does not count as a
// string tag.
bool is_string_tag(std::uint8_t t) {
    return t == tag::BINARY || t == tag::STR_UTF8 || (t >= tag::SHORT_BINARY_LOW && t < tag::TRACK_FLAG);
}

// Good for one document only. After an error the position, depth and replay count stay as they
// were at the throw. It keeps a view of the document and a reference to the options, so both must
// outlive it.
class Reader {
public:
    Reader(std::string_view doc, const DecoderOptions& options) : doc_(doc), options_(options) {
        // The budget grows with the document's size. Dividing first shows whether the
        // multiplication would overflow, in which case the largest size_t is used; the caller's
        // limit then applies if it is lower.
        const std::size_t cap = std::numeric_limits<std::size_t>::max();
        budget_ = doc.size() > (cap - EXPANSION_ALLOWANCE) / EXPANSION_FACTOR
                      ? cap
                      : doc.size() * EXPANSION_FACTOR + EXPANSION_ALLOWANCE;
        budget_ = std::min(budget_, options.max_decoded_bytes);
    }

    json document() {
        header();
        // header() has set pos_ to the body's first byte, so being at the end here means that the
        // body is empty.
        if (pos_ == doc_.size()) fail(Kind::Truncated, pos_, "the document has no body");
        json v = value();
        while (pos_ < doc_.size() && static_cast<std::uint8_t>(doc_[pos_]) == tag::PAD) ++pos_;
        if (pos_ != doc_.size()) fail(Kind::Malformed, pos_, "unexpected bytes after the top value");
        return v;
    }

private:
    // An item is InProgress from its flagged tag until the value() call that read it ends. Only a
    // Done item may be replayed, which is how cycles are found.
    enum class Track : std::uint8_t { InProgress, Done };

    [[noreturn]] static void fail(Kind kind, std::size_t at, const std::string& reason) {
        throw Error(kind, at, reason);
    }

    std::size_t remaining() const { return doc_.size() - pos_; }

    std::uint8_t byte() {
        if (pos_ >= doc_.size()) fail(Kind::Truncated, pos_, "the document ends inside a value");
        return static_cast<std::uint8_t>(doc_[pos_++]);
    }

    std::uint64_t varint() {
        const std::size_t at = pos_;
        std::uint64_t v = 0;
        for (unsigned shift = 0;; shift += 7) {
            if (pos_ >= doc_.size()) fail(Kind::Truncated, at, "the document ends inside a varint");
            const auto b = static_cast<std::uint8_t>(doc_[pos_++]);
            // Shift 63 is the tenth byte, where only bit 0 still fits. The test also rejects a set
            // continuation bit, so the loop never reads an eleventh byte. For a short example, AC
            // 02 gives 0x2C + (2 << 7) = 300.
            if (shift == 63 && b > 1) fail(Kind::Malformed, at, "a varint overflows 64 bits");
            v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
    }

    // A length of bytes that must all be present.
    std::size_t length() {
        const std::size_t at = pos_;
        const std::uint64_t v = varint();
        // Compared as 64 bits before the cast, and after the varint itself was consumed, so adding
        // the result to pos_ stays within the document.
        if (v > remaining()) fail(Kind::Truncated, at, "a length runs past the end of the document");
        return static_cast<std::size_t>(v);
    }

    std::uint64_t little_endian(std::size_t n) {
        if (remaining() < n) fail(Kind::Truncated, pos_, "the document ends inside a number");
        std::uint64_t v = 0;
        // Assembles by shifting, so the host's byte order does not matter: bytes 01 02 give
        // 0x0201.
        for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(byte()) << (8 * i);
        return v;
    }

    // Estimated bytes of what is built: a value, a slot of an array (its
    // share of the vector's spare room), an entry of a hash (its tree node
    // and the allocator's overhead), a string (its bytes past the object).
    static constexpr std::size_t VALUE_COST = sizeof(json);
    static constexpr std::size_t SLOT_COST = sizeof(json);
    static constexpr std::size_t ENTRY_COST = 48;
    static constexpr std::size_t STRING_COST = sizeof(std::string);
    static constexpr std::size_t ALLOCATION_COST = 16;

    // Accounts for the memory the decoded value takes (and the work done); a
    // document may not expand without bound, through back-references and
    // copies or through many small containers.
    void charge(std::size_t n, std::size_t at) {
        // Compared before subtracting, as the unsigned budget would otherwise wrap to a huge
        // value. Charges are never given back, so repeated work counts each time.
        if (n > budget_) fail(Kind::Limit, at, "the document expands beyond the decoding limit");
        budget_ -= n;
    }

    // Offsets inside the body count from 1 at its first byte.
    std::size_t body_offset(std::size_t absolute) const { return absolute - body_ + 1; }

    void header() {
        if (doc_.substr(0, tag::MAGIC_UTF8.size()) == tag::MAGIC_UTF8)
            fail(Kind::Malformed, 0, "the document was UTF-8 encoded after it was made");
        if (doc_.size() < tag::MAGIC.size() + 1)
            fail(Kind::Truncated, 0, "the document is shorter than a Sereal header");
        const std::string_view magic = doc_.substr(0, tag::MAGIC.size());
        const auto vt = static_cast<std::uint8_t>(doc_[tag::MAGIC.size()]);
        // One byte holds both fields: 0x13 is version 3 with encoding 1.
        const unsigned version = vt & 0x0F;
        const unsigned encoding = vt >> 4;
        if (magic == tag::MAGIC_V1)
            fail(Kind::Refused, 4, "protocol version " + std::to_string(version) + " is not supported");
        if (magic != tag::MAGIC) fail(Kind::Malformed, 0, "not a Sereal document");
        if (version < 3 || version > 5)
            fail(Kind::Refused, 4, "protocol version " + std::to_string(version) + " is not supported");
        switch (encoding) {
            case tag::ENCODING_RAW: break;
            case tag::ENCODING_SNAPPY:
            case tag::ENCODING_SNAPPY_INCREMENTAL:
                fail(Kind::Refused, 4, "Snappy-compressed documents are refused");
            case tag::ENCODING_ZLIB: fail(Kind::Refused, 4, "zlib-compressed documents are refused");
            case tag::ENCODING_ZSTD: fail(Kind::Refused, 4, "zstd-compressed documents are refused");
            default: fail(Kind::Malformed, 4, "unknown encoding type " + std::to_string(encoding));
        }
        pos_ = tag::MAGIC.size() + 1;
        // The right side is evaluated first, so pos_ is added to after length() has moved it past
        // the varint.
        pos_ += length();  // the header suffix (user metadata) is skipped
        body_ = pos_;
    }

    // The bytes of a string whose tag (without the track flag) was read at `at`.
    std::string string_body(std::uint8_t t, std::size_t at) {
        // A short string carries its length in the low bits of its tag; the other string tags are
        // followed by a varint length.
        const std::size_t len = t >= tag::SHORT_BINARY_LOW ? static_cast<std::size_t>(t & tag::SHORT_BINARY_MAX) : length();
        if (len > remaining()) fail(Kind::Truncated, at, "a string runs past the end of the document");
        // Charged before the string is allocated, so an oversized one fails without taking the
        // memory.
        charge(STRING_COST + len + ALLOCATION_COST, at);
        std::string s(doc_.substr(pos_, len));
        pos_ += len;
        if (t == tag::STR_UTF8 && options_.validate_utf8 && !valid_utf8(s))
            fail(Kind::Malformed, at, "a UTF-8 string holds invalid UTF-8");
        return s;
    }

    // The string that a COPY read at `at` points at (an earlier string item).
    std::string copied_string(std::size_t at) {
        const std::uint64_t off = varint();
        // Offsets count from 1, so 0 is invalid, and the target must start before the COPY tag
        // itself.
        if (off == 0 || off >= body_offset(at))
            fail(Kind::Malformed, at, "COPY points at an offset that is not before it");
        const std::size_t resume = pos_;
        pos_ = body_ + static_cast<std::size_t>(off) - 1;
        const std::size_t target = pos_;
        const auto t = static_cast<std::uint8_t>(byte() & ~tag::TRACK_FLAG);
        // COPY is not a string tag, so a copy cannot lead to another copy and this never chains.
        if (!is_string_tag(t)) fail(Kind::Malformed, at, "COPY points at something other than a string");
        std::string s = string_body(t, target);
        pos_ = resume;
        return s;
    }

    std::string key() {
        const std::size_t at = pos_;
        const std::uint8_t t = byte();
        charge(ENTRY_COST, at);
        if (t == tag::COPY) return copied_string(at);
        if (!is_string_tag(t)) fail(Kind::Malformed, at, "a hash key is not a string");
        return string_body(t, at);
    }

    void enter(std::size_t at) {
        // Exactly max_recursion_depth levels are allowed. array() and hash() lower the depth again
        // when they finish, so siblings do not add up.
        if (++depth_ > options_.max_recursion_depth)
            fail(Kind::Limit, at,
                 "arrays and hashes nest deeper than " + std::to_string(options_.max_recursion_depth) + " levels");
    }

    json array(std::uint64_t count, std::size_t at) {
        enter(at);
        // Every element takes at least one byte, so nothing is reserved ahead.
        if (count > remaining()) fail(Kind::Truncated, at, "an array count runs past the end of the document");
        charge(sizeof(json::array_t) + ALLOCATION_COST, at);
        json a = json::array();
        for (std::uint64_t i = 0; i < count; ++i) {
            charge(SLOT_COST, pos_);
            a.push_back(value());
        }
        --depth_;
        return a;
    }

    json hash(std::uint64_t count, std::size_t at) {
        enter(at);
        // Each pair needs at least two bytes, one for the key and one for the value. Dividing the
        // remainder avoids overflow in doubling the count.
        if (count > remaining() / 2) fail(Kind::Truncated, at, "a hash count runs past the end of the document");
        charge(sizeof(json::object_t) + ALLOCATION_COST, at);
        json h = json::object();
        auto& obj = h.get_ref<json::object_t&>();
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::size_t key_at = pos_;
            // Read in its own statement because the evaluation order of function arguments is
            // unspecified, and the key must be consumed before its value.
            std::string k = key();
            if (!obj.emplace(std::move(k), value()).second)
                fail(Kind::Malformed, key_at, "a hash holds the same key twice");
        }
        --depth_;
        return h;
    }

    // One value. References (REFN, WEAKEN) and back-references (REFP, ALIAS)
    // are followed in this loop rather than by recursion, so a long chain of
    // them costs no stack; only arrays and hashes recurse, up to the depth
    // limit. Following a back-reference re-reads the earlier item in place.
    json value() {
        std::optional<std::size_t> resume;  // where this value ends, once a back-reference was followed
        std::vector<std::size_t> tracked;   // tracked items met on the way, finished with this value
        json v;
        for (bool done = false; !done;) {
            const std::size_t at = pos_;
            std::uint8_t t = byte();
            charge(VALUE_COST, at);
            if (t == tag::PAD) continue;
            if (t & tag::TRACK_FLAG) {
                t &= static_cast<std::uint8_t>(~tag::TRACK_FLAG);
                if (t == tag::PAD) fail(Kind::Malformed, at, "PAD cannot be tracked");
                // While replaying, flags are ignored, since the item was entered in the table on
                // its first reading.
                if (replaying_ == 0) {
                    tracked_.emplace(body_offset(at), Track::InProgress);
                    tracked.push_back(body_offset(at));
                }
            }
            done = true;
            if (t < tag::NEG_LOW) {
                v = json(static_cast<std::uint64_t>(t));
            } else if (t < tag::VARINT) {
                // Maps the tag straight to a small negative number: tag 31 gives -1.
                v = json(static_cast<std::int64_t>(t) - 32);
            } else if (t >= tag::SHORT_BINARY_LOW) {
                v = string_body(t, at);
            } else if (t >= tag::HASHREF_LOW) {
                v = hash(t & 0x0F, at);
            } else if (t >= tag::ARRAYREF_LOW) {
                v = array(t & 0x0F, at);
            } else {
                switch (t) {
                    case tag::VARINT: v = json(varint()); break;
                    case tag::ZIGZAG: {
                        const std::uint64_t u = varint();
                        // The low bit is the sign: u = 3 gives 1 ^ -1 = -2, and u = 4 gives 2 ^ 0
                        // = 2.
                        v = integer(static_cast<std::int64_t>((u >> 1) ^ (~(u & 1) + 1)));
                        break;
                    }
                    case tag::FLOAT:
                        v = json(static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(little_endian(4)))));
                        break;
                    case tag::DOUBLE: v = json(std::bit_cast<double>(little_endian(8))); break;
                    case tag::LONG_DOUBLE: fail(Kind::Refused, at, "long double values are not supported");
                    case tag::UNDEF:
                    case tag::CANONICAL_UNDEF: v = nullptr; break;
                    case tag::BINARY:
                    case tag::STR_UTF8: v = string_body(t, at); break;
                    case tag::REFN:
                    // A reference leaves no trace in the result: the loop goes on to the item
                    // behind it, so a reference to an array decodes as the array.
                    case tag::WEAKEN: done = false; break;
                    case tag::REFP:
                    case tag::ALIAS: {
                        const std::uint64_t off = varint();
                        const auto it = tracked_.find(static_cast<std::size_t>(off));
                        if (it == tracked_.end())
                            fail(Kind::Malformed, at, "a back-reference points at an item not flagged for tracking");
                        // For example, a tracked array at offset 1 that contains a back-reference
                        // to 1 is still InProgress here; following it would never end.
                        if (it->second == Track::InProgress) fail(Kind::Refused, at, "reference cycles are refused");
                        // Only the first back-reference sets the resume point. Later ones in the
                        // chain are met inside replayed bytes, and returning there would leave the
                        // reader at the wrong place.
                        if (!resume) {
                            resume = pos_;
                            ++replaying_;
                        }
                        pos_ = body_ + it->first - 1;
                        done = false;
                        break;
                    }
                    case tag::HASH: v = hash(varint(), at); break;
                    case tag::ARRAY: v = array(varint(), at); break;
                    case tag::COPY: v = copied_string(at); break;
                    case tag::OBJECT:
                    case tag::OBJECTV:
                    case tag::OBJECT_FREEZE:
                    case tag::OBJECTV_FREEZE: fail(Kind::Refused, at, "objects are refused");
                    case tag::REGEXP: fail(Kind::Refused, at, "regular expressions are refused");
                    case tag::NO:
                    case tag::BOOL_FALSE: v = false; break;
                    case tag::YES:
                    case tag::BOOL_TRUE: v = true; break;
                    default: {
                        static const char* hex = "0123456789abcdef";
                        fail(Kind::Malformed, at, std::string("unexpected tag 0x") + hex[t >> 4] + hex[t & 0x0F]);
                    }
                }
            }
        }
        // Done only now that the value is complete, containers included; marking earlier would let
        // an item's own contents refer back to it.
        for (const std::size_t off : tracked) tracked_[off] = Track::Done;
        if (resume) {
            // Continues just after the first back-reference's offset, where the enclosing array or
            // hash expects its next item.
            pos_ = *resume;
            --replaying_;
        }
        return v;
    }

    std::string_view doc_;
    const DecoderOptions& options_;
    std::size_t pos_ = 0;
    std::size_t body_ = 0;  // absolute position of the body's first byte
    std::size_t budget_ = 0;
    std::size_t depth_ = 0;
    unsigned replaying_ = 0;  // > 0 while re-reading an item a back-reference points at
    std::unordered_map<std::size_t, Track> tracked_;  // by body offset
};

}  // namespace

// The Reader lives only for this expression, and strings are copied out of the document, so the
// result does not depend on the input buffer.
json decode(std::string_view document, const DecoderOptions& options) {
    return Reader(document, options).document();
}

}  // namespace sereal
