// Orvane::Socket::Constants: the socket constants the panel's socket code
// uses (Linux values). The C library defines the plain names as macros, so
// each carries a _NUMBER suffix here.
#pragma once

namespace Orvane::Socket::Constants {

inline constexpr int AF_UNIX_NUMBER = 1;
inline constexpr int SOCK_STREAM_NUMBER = 1;
inline constexpr int SHUT_WR_NUMBER = 1;

}  // namespace Orvane::Socket::Constants
