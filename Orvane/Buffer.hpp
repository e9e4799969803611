// Orvane::Buffer: moving bytes between text buffers.
#pragma once

#include <cstddef>
#include <string>

namespace Orvane::Buffer {

inline constexpr std::size_t DEFAULT_READ_SIZE = 65536;

// Takes the first `count` bytes off `source` (fewer when it is shorter) and
// puts them into `target` at `offset` in place of the bytes that stood
// there (as many as were taken, fewer at the end of the target). Returns the
// replaced part of the target. Throws Exception::InvalidParameter when
// `offset` is past the end of the target.
std::string move_bytes_from_buffer_ref_to_buffer_ref(std::string& source, std::string& target, std::size_t count,
                                                     std::size_t offset = 0);

}  // namespace Orvane::Buffer
