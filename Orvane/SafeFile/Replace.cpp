/*
 * Puts new content in place of a dot-locked file by filling a temporary file beside it and
 * renaming that over the path. locked_atomic_replace_contents does the locking, creation and
 * rename; the safe_replace_content overloads only supply the writer. The caller must hold the
 * dot-lock throughout, and must go on with the returned descriptor, because old_fd still refers to
 * the replaced file.
 */
#include "Orvane/SafeFile/Replace.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Open.hpp"
#include "Orvane/FileUtils/Write.hpp"

namespace Orvane::SafeFile::Replace {

namespace {
using FileUtils::Fd;

// Covers each exception thrown between creating the temporary file and renaming it. After keep()
// the destructor does nothing, since the name has then been renamed away.
class RemoveUnlessKept {
public:
    explicit RemoveUnlessKept(const std::string& path) : path_(path) {}
    ~RemoveUnlessKept() {
        if (!kept_) {
            ErrnoGuard keep;
            ::unlink(path_.c_str());
        }
    }
    void keep() { kept_ = true; }

private:
    // Only a reference, so the string must outlive the guard: tmp is declared before it and is
    // therefore destroyed after it.
    const std::string& path_;
    bool kept_ = false;
};
}  // namespace

Fd locked_atomic_replace_contents(int old_fd, const SafeFileLock& lock, const Writer& writer) {
    // Does not wait: a reader or writer holding a conflicting flock makes the call throw at once,
    // before anything is created.
    if (::flock(old_fd, LOCK_EX | LOCK_NB) != 0) {
        throw Exception::IO::FlockError({{"error", errno}, {"operation", "LOCK_EX|LOCK_NB"}});
    }
    if (lock.is_skipped())
        throw Exception::InvalidParameter({{"name", "lock"}, {"value", "a skipped dot-lock"}});
    const std::string& path = lock.get_path_to_file_being_locked();
    if (path.empty()) throw Exception::InvalidParameter({{"name", "path"}, {"value", path}});

    struct stat st {};
    if (::fstat(old_fd, &st) != 0) throw Exception::IO::StatError({{"path", path}, {"error", errno}});
    // Drops the file type but keeps the set-id and sticky bits. For st_mode 0102755 this gives
    // 02755: the file is created with 0755, and fchmod then applies 02755.
    const mode_t bits = st.st_mode & 07777;
    // Writers that were killed leave their temporary files; the lock is ours.
    FileUtils::Write::remove_stale_temporary_files(path);

    Fd fd;
    std::string tmp;
    int err = 0;
    for (int attempt = 0; attempt < MAX_TEMP_ATTEMPTS && !fd; ++attempt) {
        tmp = FileUtils::Write::temporary_name(path, FileUtils::Write::temporary_token());
        fd.reset(FileUtils::Open::sysopen_with_real_perms(tmp, O_WRONLY | O_CREAT | O_EXCL, bits & 0777));
        // Only a name that is already taken is worth another attempt; other errors would repeat.
        // If all attempts collide, err is left at EEXIST for the exception.
        if (!fd && (err = errno) != EEXIST) break;
    }
    if (!fd) throw Exception::IO::FileCreateError({{"path", tmp}, {"error", err}});
    RemoveUnlessKept guard(tmp);
    // sysopen_with_real_perms masks to 0777: set-id and sticky bits go on here.
    if ((bits & 07000) && ::fchmod(fd.get(), bits) != 0)
        throw Exception::IO::ChmodError({{"path", tmp}, {"error", errno}});
    // Locked while still under its temporary name, so that a process opening the path after the
    // rename finds the new file already locked.
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            throw Exception::IO::FlockError({{"path", tmp}, {"error", errno}, {"operation", "LOCK_EX"}});
    }
    // A writer that returns false or throws leaves the old file untouched, as the rename has not
    // happened yet.
    if (!writer(fd.get(), tmp, bits)) {
        throw Exception::Generic::raw<Exception::Generic>("The new content of “" + path + "” was not accepted.",
                                                          {{"path", path}});
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0)
        throw Exception::IO::RenameError({{"path", tmp}, {"target", path}, {"error", errno}});
    guard.keep();
    // The flock belongs to this open file, so the caller must keep the descriptor open for as long
    // as the lock is needed.
    return fd;
}

namespace {
// Continues after short writes: if 4 of 10 bytes are taken, p moves on by 4 and 6 are left. A
// write that returns 0 is reported as ENOSPC, which also prevents an endless loop. `total` serves
// only the exception.
void write_or_throw(int fd, std::string_view text, std::size_t total) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw Exception::IO::FileWriteError({{"length", total}, {"error", n < 0 ? errno : ENOSPC}});
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}
}  // namespace

Fd safe_replace_content(int old_fd, const SafeFileLock& lock, std::string_view content) {
    return locked_atomic_replace_contents(old_fd, lock, [&](int fd, const std::string&, mode_t) {
        write_or_throw(fd, content, content.size());
        return true;
    });
}

// The texts are joined without separators: "ab" and "c" give a total of 3 and the content "abc".
Fd safe_replace_content(int old_fd, const SafeFileLock& lock, const std::vector<std::string>& content) {
    std::size_t total = 0;
    for (const auto& t : content) total += t.size();
    return locked_atomic_replace_contents(old_fd, lock, [&](int fd, const std::string&, mode_t) {
        for (const auto& t : content) write_or_throw(fd, t, total);
        return true;
    });
}

}  // namespace Orvane::SafeFile::Replace
