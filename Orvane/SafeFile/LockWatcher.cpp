/*
 * Takes lstat snapshots of a lock file and compares each with the one before. A failed lstat is
 * stored as zeros, so a file that appears or disappears shows up as an ordinary difference in the
 * fields.
 */
#include "Orvane/SafeFile/LockWatcher.hpp"

#include "Orvane/ErrnoGuard.hpp"

namespace Orvane::SafeFile {

LockWatcher::LockWatcher(std::string lock_path) : path(std::move(lock_path)) {
    reload_from_disk();
    // The first look compares with the zeroed fields and so reports an existing file as changed;
    // nothing has been missed yet.
    changed = false;
}

bool LockWatcher::reload_from_disk() {
    ErrnoGuard keep;
    struct stat st {};
    const ino_t old_inode = inode;
    const struct timespec old_mtime = mtime;
    const off_t old_size = size;
    if (::lstat(path.c_str(), &st) == 0) {
        inode = st.st_ino;
        mtime = st.st_mtim;
        size = st.st_size;
        uid = st.st_uid;
    } else {
        inode = 0;
        mtime = {};
        size = 0;
        uid = 0;
    }
    changed = inode != old_inode || !same_time(mtime, old_mtime) || size != old_size;
    return changed;
}

}  // namespace Orvane::SafeFile
