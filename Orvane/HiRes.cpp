#include "Orvane/HiRes.hpp"

#include <sys/stat.h>

#include "Orvane/TimeHiRes.hpp"

namespace Orvane::HiRes {

namespace {

double seconds(const struct timespec& ts) {
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

double time() { return TimeHiRes::time(); }

Stat from_stat(const struct ::stat& st) {
    return Stat{static_cast<std::uint64_t>(st.st_dev),  static_cast<std::uint64_t>(st.st_ino),
                static_cast<std::uint32_t>(st.st_mode), static_cast<std::uint64_t>(st.st_nlink),
                static_cast<std::uint32_t>(st.st_uid),  static_cast<std::uint32_t>(st.st_gid),
                static_cast<std::uint64_t>(st.st_rdev), static_cast<std::int64_t>(st.st_size),
                seconds(st.st_atim),                    seconds(st.st_mtim),
                seconds(st.st_ctim),                    static_cast<std::int64_t>(st.st_blksize),
                static_cast<std::int64_t>(st.st_blocks)};
}

std::optional<Stat> stat(const std::string& path) {
    struct ::stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return from_stat(st);
}

std::optional<Stat> fstat(int fd) {
    struct ::stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return from_stat(st);
}

}  // namespace Orvane::HiRes
