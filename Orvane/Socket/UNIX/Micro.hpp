// Orvane::Socket::UNIX::Micro: Unix socket addresses and connections.
//
// A path that begins with ABSTRACT_MARKER (a NUL byte) names a socket in
// the abstract namespace: it is packed without padding and without a
// trailing NUL. Any other path is packed as the family (two bytes, little
// endian) followed by the path, NUL-padded to the full address size.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Fd.hpp"

namespace Orvane::Exception::Socket {
// A socket path longer than the limit. Fields: "path", "excess", "limit".
ORVANE_EXCEPTION_CLASS_WITH_MESSAGE(PathTooLong, ::Orvane::Exception::InvalidParameter, "Socket::PathTooLong");
}  // namespace Orvane::Exception::Socket

namespace Orvane::Socket::UNIX::Micro {

inline constexpr char ABSTRACT_MARKER = '\0';
// The longest path (bytes) a Unix socket address holds.
inline constexpr std::size_t MAX_PATH_LENGTH = 107;

// The packed address of `path`. Throws Exception::Socket::PathTooLong
// (path, excess = bytes too many, limit).
std::string micro_sockaddr_un(std::string_view path);

// The path of a packed address ("" for one that is too short to hold a
// family).
std::string unpack_sockaddr_un(std::string_view packed);

// Creates a Unix stream socket (close-on-exec) into `fd` (a failure only
// warns, with the system error) and connects it to `path`, retrying when a
// signal interrupts. True on success; false with errno set otherwise.
// Throws Exception::Socket::PathTooLong.
bool connect(FileUtils::Fd& fd, std::string_view path);

}  // namespace Orvane::Socket::UNIX::Micro
