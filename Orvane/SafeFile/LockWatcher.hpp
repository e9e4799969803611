// Orvane::SafeFile::LockWatcher: what a waiter knows about a lock file
// (identity, size, owner) and whether it changed since the last look.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <string>

namespace Orvane::SafeFile {

class LockWatcher {
public:
    // Looks at `lock_path` once (links are not followed).
    explicit LockWatcher(std::string lock_path);

    // Looks again; sets `changed` when the lock file appeared, disappeared or
    // shows another inode, modification time or size. Returns `changed`.
    bool reload_from_disk();

    // True while the lock file exists (as of the last look).
    bool exists() const noexcept { return inode != 0; }

    std::string path;
    ino_t inode = 0;          // 0 when the lock file does not exist
    struct timespec mtime {};  // modification time
    off_t size = 0;
    uid_t uid = 0;
    bool changed = false;
};

// Whole-nanosecond equality of two file times.
inline bool same_time(const struct timespec& a, const struct timespec& b) noexcept {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace Orvane::SafeFile
