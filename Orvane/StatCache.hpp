// Orvane::StatCache: file times remembered for the life of the process (a
// file's times are asked for many times while one request runs).
#pragma once

#include <ctime>
#include <string>
#include <sys/types.h>
#include <utility>

namespace Orvane::StatCache {

// When true, a symbolic link reports its own times (lstat), not its target's.
extern bool USE_LSTAT;

// The modification time of `path` (0 when it does not exist), from the cache
// after the first question. Never throw.
time_t cachedmtime(const std::string& path) noexcept;
// (modification time, size) and (modification time, change time).
std::pair<time_t, off_t> cachedmtime_size(const std::string& path) noexcept;
std::pair<time_t, time_t> cachedmtime_ctime(const std::string& path) noexcept;

// Forgets everything. Returns 1.
int clearcache() noexcept;
// Does nothing (the cache needs no set-up).
void StatCache_init() noexcept;

}  // namespace Orvane::StatCache
