// Orvane::IO: reading a descriptor in blocks that end at a line end.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace Orvane::IO {

// Reads `count` bytes (fewer only at end of file), then the rest of the line
// they end in, and returns both; nothing when the descriptor is at end of
// file. On a seekable descriptor, bytes read past the line end are given
// back (the position is left just after the newline); on a pipe or socket
// the rest of the line is read byte by byte. Interrupted reads are retried.
// Throws Orvane::Exception::IO::FileReadError (error) when a read fails.
std::optional<std::string> read_bytes_to_end_of_line(int fd, std::size_t count = 32768);

}  // namespace Orvane::IO
