/*
 * Answers who owns a lock file while reading that file only once per identity: the parsed owner is
 * kept beside the inode and modification time it was read for, and returned as long as the caller
 * passes the same pair.
 */
#include "Orvane/SafeFile/LockInfoCache.hpp"

#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/SafeFile/LockWatcher.hpp"
#include "Orvane/SafeFileLock.hpp"

namespace Orvane::SafeFile {

std::optional<LockInfo> LockInfoCache::get(ino_t inode, const struct timespec& mtime) {
    if (have_ && inode == inode_ && same_time(mtime, mtime_)) return info_;
    ErrnoGuard keep;
    info_.reset();
    try {
        auto contents = SafeFileLock::fetch_lock_contents_if_exists(path_);
        // The file may have been replaced between the caller's look and this read; another file's
        // owner must not be filed under the identity asked about.
        if (contents && !contents->pid.empty() && contents->inode == inode &&
            same_time(contents->mtime, mtime)) {
            info_ = LockInfo{contents->pid, contents->name, contents->object};
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        // An unreadable lock file has no known owner.
    }
    // A miss is remembered too, so an unreadable or empty file is not read again until its
    // identity changes.
    have_ = true;
    inode_ = inode;
    mtime_ = mtime;
    return info_;
}

}  // namespace Orvane::SafeFile
