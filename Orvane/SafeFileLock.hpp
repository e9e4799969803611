// Orvane::SafeFileLock: the dot-lock that Orvane::SafeFile hands out.
//
// A dot-lock is a lock file beside the locked file ("<path>.lock") that
// exactly one process owns; it holds the owner's process id and program
// name. The object remembers the lock file's inode and modification time as
// its owner wrote it, so that releasing never removes a lock file that
// another process has taken over since.
//
// An object still holding its lock when it is destroyed releases it, but
// only in the process that took it (a forked child never removes its
// parent's lock).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "Orvane/FileUtils/Fd.hpp"

namespace Orvane::SafeFile {

// Removes a temporary lock file when dropped (errno kept). Warns when that
// fails, unless the dot-lock skip setting was on when it was made, the file
// is already gone, or the process is not the one that made it.
class _temp {
public:
    explicit _temp(std::string path);
    ~_temp();
    _temp(const _temp&) = delete;
    _temp& operator=(const _temp&) = delete;
    const std::string& path() const noexcept { return path_; }

private:
    std::string path_;
    bool skip_dotlock_;
    pid_t pid_;
};

}  // namespace Orvane::SafeFile

namespace Orvane {

class SafeFileLock {
public:
    // What a lock file says about its owner.
    struct Contents {
        std::string pid;     // first run of digits of the first line, "" if none
        std::string name;    // the owner's program name (placeholder if none)
        std::string object;  // the rest (placeholder if none)
        FileUtils::Fd fd;    // the lock file, open read-only
        ino_t inode = 0;     // of the file that was read
        struct timespec mtime {};
    };

    // A lock for `lock_path` whose lock file is open on `fd` (its content is
    // written first) or, with fd < 0, only known by its path; inode and
    // modification time are recorded from the descriptor (else the path).
    // Throws Exception::IO::FileWriteError when the content cannot be written.
    SafeFileLock(std::string lock_path, FileUtils::Fd fd, std::optional<std::string> locked_path);

    // A lock object before its lock file exists.
    static SafeFileLock new_before_lock(std::string lock_path, std::string locked_path);

    // The result of a dot-lock that was skipped (no permission to create
    // the lock file, with the skip setting on): holds nothing.
    static SafeFileLock skipped();

    SafeFileLock(SafeFileLock&&) noexcept;
    SafeFileLock& operator=(SafeFileLock&&) noexcept;
    SafeFileLock(const SafeFileLock&) = delete;
    SafeFileLock& operator=(const SafeFileLock&) = delete;
    ~SafeFileLock();

    // Stores the lock file's descriptor and the temporary-file remover, and
    // records inode and modification time from the descriptor.
    SafeFileLock& set_filehandle_and_unlinker_after_lock(FileUtils::Fd fd,
                                                         std::unique_ptr<SafeFile::_temp> remover);
    SafeFileLock& set_filehandle(FileUtils::Fd fd);

    bool is_skipped() const noexcept { return skipped_; }
    const std::string& get_path() const noexcept { return path_; }
    // Throws Exception::MissingParameter when the lock was made from a bare path.
    const std::string& get_path_to_file_being_locked() const;
    int get_filehandle() const noexcept { return fd_.get(); }
    ino_t get_inode() const noexcept { return inode_; }
    const struct timespec& get_mtime() const noexcept { return mtime_; }
    // Lock path, descriptor, inode and modification time together.
    struct Identity {
        std::string path;
        int fd;
        ino_t inode;
        struct timespec mtime;
    };
    Identity get_path_fh_inode_mtime() const { return {path_, fd_.get(), inode_, mtime_}; }

    // The status of the lock file: from its descriptor when open, else from
    // the path (lstat_ar does not follow a link). Nothing when it fails.
    std::optional<struct stat> stat_ar() const;
    std::optional<struct stat> lstat_ar() const;

    // Closes the lock file's descriptor (returning close(2)'s result, 0 when
    // none) and drops the remover.
    int close();

    // True from taking the lock until it is released.
    bool is_held() const noexcept { return held_; }
    // True once the lock was released (or its release failed).
    bool is_released() const noexcept { return released_; }
    void mark_held() noexcept { held_ = true; released_ = false; }
    void mark_released() noexcept { held_ = false; released_ = true; }
    // Removes the temporary lock file now.
    void drop_remover() noexcept { remover_.reset(); }
    pid_t owner_pid() const noexcept { return owner_pid_; }

    // Writes "<pid>\n<program name>\n" in one write. Throws
    // Exception::IO::FileWriteError (path, error).
    static void write_lock_contents(int fd, const std::string& lock_path);

    // Reads a lock file (at most 8192 bytes), opened without following a
    // link and without blocking; only a regular file is read. Nothing when it
    // does not exist. Throws Exception::IO::FileOpenError on other open
    // errors (ELOOP for a link, EINVAL for a file that is not regular),
    // Exception::IO::FileReadError on a read error, MissingParameter for an
    // empty path.
    static std::optional<Contents> fetch_lock_contents_if_exists(const std::string& lock_path);

private:
    SafeFileLock() = default;
    void record_identity();
    void release_if_held() noexcept;

    std::string path_;
    FileUtils::Fd fd_;
    std::optional<std::string> locked_path_;
    ino_t inode_ = 0;
    struct timespec mtime_ {};
    std::unique_ptr<SafeFile::_temp> remover_;
    bool skipped_ = false;
    bool held_ = false;
    bool released_ = false;
    pid_t owner_pid_ = 0;
};

}  // namespace Orvane
