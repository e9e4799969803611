// Orvane::SafeFile: opening, locking and closing files that several
// processes read and rewrite.
//
// Processes cooperate through two locks taken together: a dot-lock (a lock
// file "<path>.lock" beside the file, owned by exactly one process, see
// Orvane::SafeFileLock) and an flock(2) on the open descriptor (shared for
// reading, exclusive for writing). The dot-lock is taken first and released
// last. The locks are advisory: every process that touches such a file must
// go through here.
//
// Taking the dot-lock: a temporary file with the owner's pid and name is
// hard-linked to the lock name (the atomic step). While another process
// holds it, the waiter sleeps on inotify (at most TIME_BETWEEN_DOTLOCK_CHECKS
// per pass); it takes the lock over when the owner is dead, when the lock
// file stays empty, or after the wait time when nobody holds the file's
// flock. A take-over holds an flock on the stale lock file and renames only
// while both the descriptor and the path still show the judged inode and
// modification time, so two waiters can never both take it. While it
// waits, the process title (Orvane::ProcessTitle) carries a waiting note,
// naming the file when VERBOSE_FLAG_FILE exists. Every descriptor is
// close-on-exec.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/SafeFileLock.hpp"

namespace Orvane::Exception {
// A lock was not granted in time (fields "path", "timeout" in seconds).
class LockTimeout : public Timeout {
    ORVANE_EXCEPTION_CLASS_BODY(LockTimeout, Timeout, "LockTimeout")
protected:
    std::string fields_phrase(Args& args) const override;
};
namespace IO {
// The dot-lock could not be taken (fields "path" = the lock file, "error").
ORVANE_IO_EXCEPTION_CLASS(DotLockError, "DotLockError", "lock the file");
}  // namespace IO
}  // namespace Orvane::Exception

namespace Orvane::SafeFile {

// Settings (a caller may change them for a scope and restore them).
extern double MAX_FLOCK_WAIT;               // seconds the flock step retries (60)
extern double TIME_BETWEEN_FLOCK_CHECKS;    // seconds between flock attempts (0.05)
extern double TIME_BETWEEN_DOTLOCK_CHECKS;  // longest sleep between dot-lock checks (0.3)
extern std::optional<double> LOCK_WAIT_TIME;  // dot-lock wait in seconds, instead of the computed one
extern bool _SKIP_DOTLOCK_WHEN_NO_PERMS;    // go on without a dot-lock where none can be made
extern bool _SKIP_WARN_ON_OPEN_FAIL;        // do not log a failed open

// The suffix of every lock file.
inline constexpr std::string_view LOCK_SUFFIX = ".lock";
// Lock-name components longer than this are hashed.
inline constexpr std::size_t MAX_LOCK_COMPONENT = 225;
// Attempts of the dot-lock wait before safelock gives up.
inline constexpr int MAX_DOTLOCK_ATTEMPTS = 89;
// The flag file that makes lock waits verbose.
inline constexpr const char* VERBOSE_FLAG_FILE = "/var/orvane/safefile_verbose";

// The lock file of `path`: the path and LOCK_SUFFIX, unless the last
// component would then be longer than MAX_LOCK_COMPONENT: then that
// component is Orvane::Hash::get_fastest_hash of the file's last component,
// with the suffix, in the same directory.
std::string lock_file_name(const std::string& path);

// Seconds a waiter gives the owner of a dot-lock: LOCK_WAIT_TIME when set,
// else the locked file's size / 10000 clamped to 196..400 (196 for a
// missing file).
double dotlock_wait_time(const std::string& locked_path);

// Opens `path` with a textual mode ("<", ">", ">>", "+<", "+>", "+>>"; a
// created file gets 0666 under the umask) under both locks; `fh` receives
// the descriptor. The writing modes never follow a symbolic link at the
// path (errno ELOOP), and every writing open, here and in safesysopen,
// refuses what is not a regular file (errno EINVAL). Returns the lock (SafeFileLock::skipped() when the
// dot-lock was skipped), or nothing (warning logged, errno set) when the
// path is refused, the dot-lock fails or the open fails.
// Throws Exception::LockTimeout / Exception::IO::FlockError from the flock
// step, and the dot-lock's exceptions (safelock).
std::optional<SafeFileLock> safeopen(FileUtils::Fd& fh, std::string_view mode, const std::string& path);

// The same with open(2) flags, masked to the access mode, O_CREAT, O_EXCL,
// O_APPEND, O_TRUNC, O_NONBLOCK and O_NOFOLLOW (O_CLOEXEC is always added),
// and exact permissions for a created file (without them 0666 under the
// umask). The umask is restored before the call returns or throws.
std::optional<SafeFileLock> safesysopen(FileUtils::Fd& fh, const std::string& path, int flags,
                                        std::optional<mode_t> permissions = std::nullopt);

// Sets _SKIP_WARN_ON_OPEN_FAIL for the rest of the process, then safesysopen.
std::optional<SafeFileLock> safesysopen_no_warn_on_fail(FileUtils::Fd& fh, const std::string& path, int flags,
                                                        std::optional<mode_t> permissions = std::nullopt);

// Set _SKIP_DOTLOCK_WHEN_NO_PERMS for the rest of the process (off for
// root, on otherwise), then call safeopen, safesysopen or safelock.
std::optional<SafeFileLock> safeopen_skip_dotlock_if_not_root(FileUtils::Fd& fh, std::string_view mode,
                                                              const std::string& path);
std::optional<SafeFileLock> safesysopen_skip_dotlock_if_not_root(FileUtils::Fd& fh, const std::string& path,
                                                                 int flags,
                                                                 std::optional<mode_t> permissions = std::nullopt);
std::optional<SafeFileLock> safelock_skip_dotlock_if_not_root(const std::string& path);

// Re-opens `fh` (already open and locked by this process) with `mode`,
// keeping its descriptor number, and takes the flock again; no new dot-lock.
// Returns true, or false (errno set) when the open fails.
// Throws Exception::InvalidParameter when `fh` is not open, and the flock
// step's exceptions.
bool safereopen(FileUtils::Fd& fh, std::string_view mode, const std::string& path);

// Takes the dot-lock of `path` alone. Returns the lock
// (SafeFileLock::skipped() when skipped), or nothing: for a refused path
// (errno EINVAL) and when this process already holds it (errno EDEADLK; no
// waiting). Throws Exception::LockTimeout when the owner keeps it past the
// wait time, Exception::IO::DotLockError after MAX_DOTLOCK_ATTEMPTS failed
// attempts, and Exception::IO::LinkError / RenameError / FileWriteError when
// the lock file cannot be put in place.
std::optional<SafeFileLock> safelock(const std::string& path);

// Releases a dot-lock. Removes the lock file only when it is still the one
// this lock wrote (or names this process); a lock taken over by another
// process is left alone. A skipped lock succeeds at once. Returns true on
// success, false (warning logged) otherwise.
bool safeunlock(SafeFileLock& lock);
// The same for a lock known by its lock-file path.
bool safeunlock(const std::string& lock_path);

// Runs `before_release` (when given), releases the flock and closes `fh`
// (when open), then releases `lock` (when given). True only when the close
// and the unlock both succeeded.
bool safeclose(FileUtils::Fd& fh, SafeFileLock* lock, const std::function<void()>& before_release = {});

// True when the lock file of `path` names a process that is alive.
bool is_locked(const std::string& path);

// Dot-locks held through safeopen/safesysopen and not yet closed.
int open_lock_count() noexcept;

// True when `pid` (digits only) names a live process.
bool pid_is_alive(std::string_view pid) noexcept;

}  // namespace Orvane::SafeFile
