// Orvane::NSCD::Check: whether the name-service cache daemon runs.
//
// The password cache asks this before it trusts the C library's user
// lookups. The daemon runs when a Unix stream connection to its socket
// succeeds; the answer is reused for CACHE_TTL seconds.
#pragma once

#include <string_view>

namespace Orvane::NSCD::Check {

inline constexpr std::string_view NSCD_SOCKET = "/var/run/nscd/socket";
inline constexpr double CACHE_TTL = 600;

// True when a connection to NSCD_SOCKET (under the installation root)
// succeeds; the kept answer while it is less than CACHE_TTL seconds old.
// Never throws; errno unchanged.
bool nscd_is_running();

// Forgets the kept answer.
void _clear_cache();

}  // namespace Orvane::NSCD::Check
