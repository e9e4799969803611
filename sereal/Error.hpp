// sereal::Error: why a document could not be decoded or a value encoded.
//
// The message names what went wrong and where (a byte offset into the
// document); it never quotes the document's contents, which may be private.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace sereal {

class Error : public std::runtime_error {
public:
    enum class Kind {
        Malformed,  // not a well-formed document (bad tag, bad offset, duplicate key, ...)
        Truncated,  // a varint, length or count runs past the end of the document
        Refused,    // well-formed but not accepted: objects, compressed bodies, old protocols
        Limit,      // nesting deeper than allowed, or a document that expands too far
        Encode,     // the encoder met a value it cannot write
    };

    // what() is "<reason> at byte <offset>" (the reason alone for Kind::Encode).
    Error(Kind kind, std::size_t offset, const std::string& reason)
        : std::runtime_error(kind == Kind::Encode ? reason
                                                  : reason + " at byte " + std::to_string(offset)),
          kind_(kind), offset_(offset), reason_(reason) {}

    Kind kind() const noexcept { return kind_; }
    // Byte offset into the document where the problem was found (0 for the encoder).
    std::size_t offset() const noexcept { return offset_; }
    // The reason without the offset.
    const std::string& reason() const noexcept { return reason_; }

private:
    Kind kind_;
    std::size_t offset_;
    std::string reason_;
};

}  // namespace sereal
