// Orvane::SafeFile::LockInfoCache: the owner recorded in a lock file, read
// again only when the lock file's identity changes.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <optional>
#include <string>

namespace Orvane::SafeFile {

struct LockInfo {
    std::string pid;     // the first run of digits of the first line ("" if none)
    std::string name;    // the owner's program name
    std::string object;  // the rest, or a placeholder
};

class LockInfoCache {
public:
    explicit LockInfoCache(std::string lock_path) : path_(std::move(lock_path)) {}

    // The owner of the lock file whose inode and modification time are
    // `inode` and `mtime`, or nothing when it cannot be read or holds no
    // process id (an empty file, ...). Keeps errno. Never throws, except
    // std::bad_alloc.
    std::optional<LockInfo> get(ino_t inode, const struct timespec& mtime);

private:
    std::string path_;
    bool have_ = false;
    ino_t inode_ = 0;
    struct timespec mtime_ {};
    std::optional<LockInfo> info_;
};

}  // namespace Orvane::SafeFile
