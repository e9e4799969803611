// Orvane::LoadFile::ReadFast: raw system reads into a growing text buffer,
// the building block of every whole-file read of the library.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace Orvane::LoadFile::ReadFast {

// Bytes asked for by each read of read_all_fast.
inline constexpr std::size_t READ_CHUNK = 262144;

// One read(2) of up to `length` bytes from `fd`, stored in `buffer` at
// `offset` (the buffer is cut or zero-padded to `offset` first; without an
// offset the read replaces the buffer's content). EINTR is retried.
// Returns the number of bytes read, 0 at end of file.
// Throws Exception::IO::FileReadError (field "error") on any other error.
std::size_t read_fast(int fd, std::string& buffer, std::size_t length,
                      std::optional<std::size_t> offset = std::nullopt);

// Appends the rest of `fd` to `buffer`, reading READ_CHUNK bytes at a time
// (a regular file is read in as few calls as its size allows) until end of
// file. EINTR is retried. Throws Exception::IO::FileReadError on other errors.
void read_all_fast(int fd, std::string& buffer);

}  // namespace Orvane::LoadFile::ReadFast
