// Orvane::FHUtils::Blocking: switching a descriptor between blocking and
// non-blocking mode (O_NONBLOCK of its file status flags).
#pragma once

namespace Orvane::FHUtils::Blocking {

// Sets O_NONBLOCK, keeping the other flags. Returns true. Throws
// Orvane::Exception::IO::FcntlError (error, fd) when fcntl fails.
bool set_non_blocking(int fd);

// Clears O_NONBLOCK, keeping the other flags. Returns true. Throws as above.
bool set_blocking(int fd);

// True when O_NONBLOCK is clear. Throws as above.
bool is_set_to_block(int fd);

}  // namespace Orvane::FHUtils::Blocking
