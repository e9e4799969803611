// Orvane::HiRes: the clock and file status with sub-second times.
//
// The status functions give the fields of stat(2) in their usual order with
// the access, modification and change times as fractional seconds.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

namespace Orvane::HiRes {

struct Stat {
    std::uint64_t dev;
    std::uint64_t ino;
    std::uint32_t mode;
    std::uint64_t nlink;
    std::uint32_t uid;
    std::uint32_t gid;
    std::uint64_t rdev;
    std::int64_t size;
    double atime;
    double mtime;
    double ctime;
    std::int64_t blksize;
    std::int64_t blocks;
};

// Seconds since the epoch with the fraction. Throws as TimeHiRes::time.
double time();

// The status of `path` (links followed), or nothing when it cannot be read;
// errno then tells why. Never throws.
std::optional<Stat> stat(const std::string& path);

// The status of an open descriptor, or nothing (errno tells why).
std::optional<Stat> fstat(int fd);

// The Stat of a status record that stat(2) filled.
Stat from_stat(const struct ::stat& st);

}  // namespace Orvane::HiRes
