// Orvane::FHUtils::CloseFrom: closing every inherited descriptor before a
// program is executed.
#pragma once

namespace Orvane::FHUtils::CloseFrom {

// Closes every descriptor from `first` on (close_range; where the kernel
// lacks it, one close per possible descriptor). For a child between fork
// and exec: async-signal-safe, never throws.
void close_from(int first) noexcept;

}  // namespace Orvane::FHUtils::CloseFrom
