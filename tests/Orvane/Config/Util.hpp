// Small helpers of the configuration tests.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cmath>
#include <string>

namespace config_test {

// Sets the access and modification times of `path` to `when` (fractional
// seconds since the epoch).
inline void set_time(const std::string& path, double when) {
    const double whole = std::floor(when);
    const struct timespec t = {static_cast<time_t>(whole), static_cast<long>((when - whole) * 1e9)};
    const struct timespec times[2] = {t, t};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

inline double now() {
    struct timespec t {};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

inline double mtime(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
}

inline bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

inline mode_t mode_of(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

}  // namespace config_test
