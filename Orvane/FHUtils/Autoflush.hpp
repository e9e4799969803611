// Orvane::FHUtils::Autoflush: output streams that write through at once.
#pragma once

#include <cstdio>
#include <ostream>

namespace Orvane::FHUtils::Autoflush {

// Makes the stream flush after every output operation (unitbuf).
void enable(std::ostream& stream);

// Makes the C stream unbuffered, so every write reaches its descriptor at
// once. Call before the first output. Never throws.
void enable(std::FILE* stream) noexcept;

}  // namespace Orvane::FHUtils::Autoflush
