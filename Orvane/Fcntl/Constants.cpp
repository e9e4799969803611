/*
 * Maps constant names to the numbers the system headers give them. The table is built and sorted
 * during compilation, so a lookup is a binary search over constant data, with no set-up at run
 * time and no allocation. Names match exactly, including case.
 */
#include "Orvane/Fcntl/Constants.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <utility>

namespace Orvane::Fcntl::Constants {

namespace {

using Entry = std::pair<std::string_view, long>;

// Sorted by name for the binary search below.
constexpr auto kTable = [] {
    // The array's length is deduced from the entries, so a new constant needs only its own line.
    // Names must stay unique, while values may repeat.
    std::array table{
        Entry{"FD_CLOEXEC", FD_CLOEXEC},
        Entry{"F_DUPFD", F_DUPFD},
        Entry{"F_DUPFD_CLOEXEC", F_DUPFD_CLOEXEC},
        Entry{"F_GETFD", F_GETFD},
        Entry{"F_GETFL", F_GETFL},
        Entry{"F_GETLK", F_GETLK},
        Entry{"F_RDLCK", F_RDLCK},
        Entry{"F_SETFD", F_SETFD},
        Entry{"F_SETFL", F_SETFL},
        Entry{"F_SETLK", F_SETLK},
        Entry{"F_SETLKW", F_SETLKW},
        Entry{"F_UNLCK", F_UNLCK},
        Entry{"F_WRLCK", F_WRLCK},
        Entry{"LOCK_EX", LOCK_EX},
        Entry{"LOCK_NB", LOCK_NB},
        Entry{"LOCK_SH", LOCK_SH},
        Entry{"LOCK_UN", LOCK_UN},
        Entry{"O_ACCMODE", O_ACCMODE},
        Entry{"O_APPEND", O_APPEND},
        Entry{"O_ASYNC", O_ASYNC},
        Entry{"O_CLOEXEC", O_CLOEXEC},
        Entry{"O_CREAT", O_CREAT},
        Entry{"O_DIRECT", O_DIRECT},
        Entry{"O_DIRECTORY", O_DIRECTORY},
        Entry{"O_DSYNC", O_DSYNC},
        Entry{"O_EXCL", O_EXCL},
        Entry{"O_LARGEFILE", O_LARGEFILE},
        Entry{"O_NDELAY", O_NDELAY},
        Entry{"O_NOATIME", O_NOATIME},
        Entry{"O_NOCTTY", O_NOCTTY},
        Entry{"O_NOFOLLOW", O_NOFOLLOW},
        Entry{"O_NONBLOCK", O_NONBLOCK},
        Entry{"O_PATH", O_PATH},
        Entry{"O_RDONLY", O_RDONLY},
        Entry{"O_RDWR", O_RDWR},
        Entry{"O_SYNC", O_SYNC},
        Entry{"O_TMPFILE", O_TMPFILE},
        Entry{"O_TRUNC", O_TRUNC},
        Entry{"O_WRONLY", O_WRONLY},
        Entry{"S_IFBLK", S_IFBLK},
        Entry{"S_IFCHR", S_IFCHR},
        Entry{"S_IFDIR", S_IFDIR},
        Entry{"S_IFIFO", S_IFIFO},
        Entry{"S_IFLNK", S_IFLNK},
        Entry{"S_IFMT", S_IFMT},
        Entry{"S_IFREG", S_IFREG},
        Entry{"S_IFSOCK", S_IFSOCK},
        Entry{"S_IRGRP", S_IRGRP},
        Entry{"S_IROTH", S_IROTH},
        Entry{"S_IRUSR", S_IRUSR},
        Entry{"S_IRWXG", S_IRWXG},
        Entry{"S_IRWXO", S_IRWXO},
        Entry{"S_IRWXU", S_IRWXU},
        Entry{"S_ISGID", S_ISGID},
        Entry{"S_ISUID", S_ISUID},
        Entry{"S_ISVTX", S_ISVTX},
        Entry{"S_IWGRP", S_IWGRP},
        Entry{"S_IWOTH", S_IWOTH},
        Entry{"S_IWUSR", S_IWUSR},
        Entry{"S_IXGRP", S_IXGRP},
        Entry{"S_IXOTH", S_IXOTH},
        Entry{"S_IXUSR", S_IXUSR},
    };
    // Sorting here means the order of the lines above need not match the search order. Byte order
    // decides: "FD_CLOEXEC" comes before "F_DUPFD" because 'D' (0x44) is below '_' (0x5F).
    std::sort(table.begin(), table.end());
    return table;
}();

}  // namespace

std::optional<long> value_of(std::string_view name) noexcept {
    auto it = std::lower_bound(kTable.begin(), kTable.end(), name,
                               [](const auto& entry, std::string_view n) { return entry.first < n; });
    // lower_bound gives the first name not below the one sought, which may be a different one:
    // "O_CREATE" lands on "O_DIRECT" and yields nothing. The end test must come first, since a
    // name past the last entry leaves no element to read.
    if (it == kTable.end() || it->first != name) return std::nullopt;
    // A found value can be 0, as for O_RDONLY, so callers must test the optional itself and not
    // the number.
    return it->second;
}

}  // namespace Orvane::Fcntl::Constants
