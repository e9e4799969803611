// Orvane::Hash: a short, fixed-length digest of a text for file names
// (the lock file of a file whose own name is too long, ...).
#pragma once

#include <string>
#include <string_view>

namespace Orvane::Hash {

// 32 lowercase hexadecimal characters (the first 128 bits of the SHA-256 of
// `text`): equal texts give equal names, and a collision cannot be crafted.
// Never throws (but std::bad_alloc).
std::string get_fastest_hash(std::string_view text);

}  // namespace Orvane::Hash
