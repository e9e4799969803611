// Orvane::FHUtils::OS: whether a handle stands for a real open descriptor.
#pragma once

#include <cstdio>

namespace Orvane::FHUtils::OS {

// True when `fd` is an open descriptor of this process. Never throws;
// errno unchanged.
bool is_os_filehandle(int fd) noexcept;

// True when the C stream has a descriptor that is open (an in-memory stream
// has none). Never throws; errno unchanged.
bool is_os_filehandle(std::FILE* stream) noexcept;

}  // namespace Orvane::FHUtils::OS
