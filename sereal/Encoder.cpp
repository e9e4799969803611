/*
 * Encodes a JSON value in one recursive, append-only pass over a single output string. The entry
 * function checks the protocol version, writes the fixed header, then lets a Writer append the
 * body, which picks a tag by JSON type and follows it with the payload. Because nothing written is
 * revisited, a container's count goes out before its members. An exception discards the partial
 * document along with the local string.
 */
#include "sereal/Encoder.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <cstdint>

#include "sereal/Protocol.hpp"

namespace sereal {
namespace {

using json = nlohmann::json;

class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    // `depth` is the number of arrays and objects around `v`, 0 at the top. Scalars do not check
    // it, so one may sit inside the deepest container allowed.
    void value(const json& v, std::size_t depth) {
        switch (v.type()) {
            case json::value_t::null: put(tag::UNDEF); break;
            case json::value_t::boolean: put(v.get<bool>() ? tag::BOOL_TRUE : tag::BOOL_FALSE); break;
            case json::value_t::number_integer: integer(v.get<std::int64_t>()); break;
            case json::value_t::number_unsigned: unsigned_integer(v.get<std::uint64_t>()); break;
            case json::value_t::number_float: floating(v.get<double>()); break;
            case json::value_t::string: string(v.get_ref<const json::string_t&>()); break;
            case json::value_t::binary: {
                const auto& b = v.get_binary();
                string(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
                break;
            }
            case json::value_t::array:
                container(depth);
                if (v.size() <= tag::SHORT_COUNT_MAX) {
                    // Three members give the single byte 0x43. The short tag stands for the
                    // reference too, which the long form spells out as REFN.
                    put(static_cast<std::uint8_t>(tag::ARRAYREF_LOW + v.size()));
                } else {
                    put(tag::REFN);
                    put(tag::ARRAY);
                    varint(v.size());
                }
                for (const auto& e : v) value(e, depth + 1);
                break;
            case json::value_t::object:
                container(depth);
                if (v.size() <= tag::SHORT_COUNT_MAX) {
                    put(static_cast<std::uint8_t>(tag::HASHREF_LOW + v.size()));
                } else {
                    put(tag::REFN);
                    put(tag::HASH);
                    varint(v.size());
                }
                // The count above is of pairs: 2 members are followed by 4 items, each key before
                // its value.
                for (const auto& [k, e] : v.items()) {
                    string(k);
                    value(e, depth + 1);
                }
                break;
            case json::value_t::discarded: throw Error(Error::Kind::Encode, 0, "a discarded value cannot be encoded");
        }
    }

private:
    void put(std::uint8_t b) { out_.push_back(static_cast<char>(b)); }

    // Low seven bits first, with the high bit set on all bytes but the last: 300 becomes 0xAC
    // 0x02, and 0 a single zero byte.
    void varint(std::uint64_t v) {
        while (v >= 0x80) {
            put(static_cast<std::uint8_t>((v & 0x7F) | 0x80));
            v >>= 7;
        }
        put(static_cast<std::uint8_t>(v));
    }

    // Shifting, not copying memory, gives the same byte order on any host.
    void little_endian(std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) put(static_cast<std::uint8_t>(v >> (8 * i)));
    }

    // Called before the container's tag is written. The outermost has depth 0, so 512 nested
    // levels pass and the next one throws.
    static void container(std::size_t depth) {
        if (depth >= ENCODE_MAX_DEPTH)
            throw Error(Error::Kind::Encode, 0,
                        "the value nests deeper than " + std::to_string(ENCODE_MAX_DEPTH) + " levels");
    }

    void integer(std::int64_t v) {
        if (v >= 0) return unsigned_integer(static_cast<std::uint64_t>(v));
        // -1 becomes 0x1F and -16 becomes 0x10.
        if (v >= -16) return put(static_cast<std::uint8_t>(v + 32));
        put(tag::ZIGZAG);
        const auto u = static_cast<std::uint64_t>(v);
        // For a negative `v` the right shift gives all ones, so the XOR flips the doubled value:
        // -17 becomes 33.
        varint((u << 1) ^ static_cast<std::uint64_t>(v >> 63));
    }

    void unsigned_integer(std::uint64_t v) {
        if (v <= 15) return put(static_cast<std::uint8_t>(v));
        put(tag::VARINT);
        varint(v);
    }

    // True when a float holds `d` exactly (checked before converting: an
    // out-of-range conversion is undefined).
    static bool fits_float(double d) {
        if (std::isnan(d)) return false;
        // Must precede the range check, which would turn infinity away.
        if (std::isinf(d)) return true;
        if (std::fabs(d) > std::numeric_limits<float>::max()) return false;
        // 0.5 survives the round trip; 0.1 does not and goes out as DOUBLE.
        return static_cast<double>(static_cast<float>(d)) == d;
    }

    void floating(double d) {
        if (fits_float(d)) {
            put(tag::FLOAT);
            little_endian(std::bit_cast<std::uint32_t>(static_cast<float>(d)), 4);
        } else {
            put(tag::DOUBLE);
            little_endian(std::bit_cast<std::uint64_t>(d), 8);
        }
    }

    void string(std::string_view s) {
        if (s.size() <= tag::SHORT_BINARY_MAX) {
            put(static_cast<std::uint8_t>(tag::SHORT_BINARY_LOW + s.size()));
        } else {
            put(tag::BINARY);
            varint(s.size());
        }
        out_.append(s);
    }

    // The caller's string, which must outlive the Writer.
    std::string& out_;
};

}  // namespace

std::string encode(const json& value, const EncoderOptions& options) {
    if (options.protocol_version != 3 && options.protocol_version != 4)
        throw Error(Error::Kind::Encode, 0,
                    "protocol version " + std::to_string(options.protocol_version) + " cannot be written");
    std::string out(tag::MAGIC);
    out.push_back(static_cast<char>(options.protocol_version));  // raw encoding
    out.push_back(0);                                             // no header suffix
    Writer(out).value(value, 0);
    return out;
}

}  // namespace sereal
