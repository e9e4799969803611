/*
 * Guards a file with two locks: a lock file beside it, hard-linked into place from a private
 * temporary file, and an flock on the opened descriptor. safeopen and safesysopen both go through
 * open_locked, which calls safelock, opens the file and then runs flock_step. safelock makes
 * LockWait attempts, each of which installs the lock, waits for its owner or takes a stale one
 * over. safeclose undoes this in reverse, and safeunlock removes the lock file after checking that
 * it is still ours. The settings and the count of open locks are shared by the whole process.
 */
#include "Orvane/SafeFile.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>

#include "Orvane/Debug.hpp"
#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/FileUtils/Open.hpp"
#include "Orvane/FileUtils/Write.hpp"
#include "Orvane/Hash.hpp"
#include "Orvane/Inotify.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/ProcessTitle.hpp"
#include "Orvane/SafeFile/LockInfoCache.hpp"
#include "Orvane/SafeFile/LockWatcher.hpp"

namespace Orvane::Exception {
std::string LockTimeout::fields_phrase(Args& args) const {
    // The order of the two values must match [_1] and [_2] in the phrase.
    args.push_back(get("path"));
    args.push_back(get("timeout"));
    return "The system could not lock “[_1]” within [_2] seconds.";
}
}  // namespace Orvane::Exception

namespace Orvane::SafeFile {

double MAX_FLOCK_WAIT = 60;
double TIME_BETWEEN_FLOCK_CHECKS = 0.05;
double TIME_BETWEEN_DOTLOCK_CHECKS = 0.3;
// When set, this replaces the wait that dotlock_wait_time works out from the file size.
std::optional<double> LOCK_WAIT_TIME;
bool _SKIP_DOTLOCK_WHEN_NO_PERMS = false;
bool _SKIP_WARN_ON_OPEN_FAIL = false;

namespace {

using Clock = std::chrono::steady_clock;
using FileUtils::Fd;

// Internal answer of a wait attempt when the lock already names this process.
constexpr int DOUBLE_LOCK = 4096;
// safesysopen silently drops any flag outside this mask, O_DIRECTORY or O_PATH for example.
constexpr int SAFESYSOPEN_FLAG_MASK =
    O_ACCMODE | O_CREAT | O_EXCL | O_APPEND | O_TRUNC | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
// IN_ATTRIB matters for a release: unlinking lowers the link count and is reported at once,
// whereas IN_DELETE_SELF waits until the last descriptor of the inode is closed.
constexpr std::uint32_t LOCK_EVENTS = IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_MODIFY;
constexpr double MIN_DOTLOCK_WAIT = 196;
constexpr double MAX_DOTLOCK_WAIT = 400;

// Raised by open_locked once both steps are done, and lowered by safeclose when both the close and
// the unlock succeeded.
int open_locks = 0;
int verbose_flag = 0;  // 0 unknown, 1 on, -1 off

bool verbose() {
    // The answer is looked up once and kept, so creating or removing the flag file later has no
    // effect on a running process.
    if (verbose_flag == 0) {
        ErrnoGuard keep;
        verbose_flag = ::access(Paths::resolve(VERBOSE_FLAG_FILE).c_str(), F_OK) == 0 ? 1 : -1;
    }
    return verbose_flag == 1;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void sleep_seconds(double s) {
    if (s > 0) std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

void warn(const std::string& text) {
    ErrnoGuard keep;
    Debug::log_warn(text);
}

std::string error_text(int err) { return std::strerror(err); }

bool refused_path(const std::string& path, const char* what) {
    // c_str() would end at an embedded NUL, so the system would act on a shorter path than the one
    // given. True means refused, with errno set.
    if (!path.empty() && path.find('\0') == std::string::npos) return false;
    warn(std::string(what) + ": refusing an empty path or one with a NUL byte.");
    errno = EINVAL;
    return true;
}

// The open flags of a textual mode, and whether it writes.
struct Mode {
    int flags;
    // Chooses between the exclusive and the shared flock, and makes open_locked insist on a
    // regular file.
    bool writes;
};
std::optional<Mode> parse_mode(std::string_view mode) {
    if (mode == "<") return Mode{O_RDONLY, false};
    // A writer never follows a link planted at the path.
    if (mode == ">") return Mode{O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, true};
    if (mode == ">>") return Mode{O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, true};
    // Without O_CREAT a missing file makes the open fail, unlike the other writing modes.
    if (mode == "+<") return Mode{O_RDWR | O_NOFOLLOW, true};
    if (mode == "+>") return Mode{O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW, true};
    if (mode == "+>>") return Mode{O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW, true};
    return std::nullopt;
}

bool flags_write(int flags) { return (flags & O_ACCMODE) == O_WRONLY || (flags & O_ACCMODE) == O_RDWR; }

// The flock step: shared for readers, exclusive for writers, retried for
// MAX_FLOCK_WAIT seconds. errno is kept.
void flock_step(int fd, const std::string& path, bool writes) {
    ErrnoGuard keep;
    // LOCK_NB keeps flock from blocking, which lets the loop enforce its own time limit.
    const int op = (writes ? LOCK_EX : LOCK_SH) | LOCK_NB;
    std::optional<Clock::time_point> start;
    while (::flock(fd, op) != 0) {
        const int err = errno;
        if (err != EINTR && err != EWOULDBLOCK) {
            throw Exception::IO::FlockError(
                {{"path", path}, {"error", err}, {"operation", writes ? "LOCK_EX|LOCK_NB" : "LOCK_SH|LOCK_NB"}});
        }
        // The clock starts at the first refusal, and the second try follows without a sleep. With
        // the default 60 seconds and 0.05 between checks, that makes about 1200 tries at most.
        if (!start) {
            start = Clock::now();
            continue;
        }
        if (seconds_since(*start) > MAX_FLOCK_WAIT)
            throw Exception::LockTimeout({{"path", path}, {"timeout", MAX_FLOCK_WAIT}});
        sleep_seconds(TIME_BETWEEN_FLOCK_CHECKS);
    }
}

// “data” gives “.”, “/data” gives “/” and “/a/data” gives “/a”.
std::string directory_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The name lies in the directory of the lock file because link and rename work only within one
// filesystem. The time and the pid are written backwards, so pid 1234 ends the name as 4321.
std::string temporary_lock_name(const std::string& lock_path) {
    std::string pid = std::to_string(::getpid());
    std::reverse(pid.begin(), pid.end());
    std::string stamp = std::to_string(::time(nullptr));
    std::reverse(stamp.begin(), stamp.end());
    // Short and bounded whatever the length of the lock name.
    return directory_of(lock_path) + "/.lck." + FileUtils::Write::temporary_token() + "." + stamp + "." + pid;
}

// The outcome of one LockWait::run(). For `failed`, `error` holds an errno value or DOUBLE_LOCK;
// safelock tries again after the former and stops at the latter.
struct Attempt {
    enum Kind { taken, skipped, failed } kind;
    int error = 0;
};

// One attempt at the lock file. It keeps references to the caller's path and lock, so both must
// outlive it, and safelock makes a new object for each attempt, which gives each its own temporary
// name.
class LockWait {
public:
    LockWait(const std::string& locked_path, SafeFileLock& lock)
        : locked_(locked_path), lock_(lock), lock_path_(lock.get_path()) {}

    Attempt run();

private:
    bool install();
    bool take_over(ino_t judged_inode, const struct timespec& judged_mtime);
    void check_locked_file_flock(double waited);
    void set_up_notification(LockWatcher& watcher);
    enum class Verdict { taken, double_lock, look_again, wait };
    Verdict judge_owner(LockWatcher& watcher, LockInfoCache& cache);
    Attempt taken() {
        lock_.drop_remover();
        return {Attempt::taken};
    }

    const std::string& locked_;
    SafeFileLock& lock_;
    const std::string lock_path_;
    std::string tmp_;
    std::unique_ptr<Inotify::Inotify> notify_;
    // Once set, this attempt sleeps between checks instead of waiting for events.
    bool notify_unavailable_ = false;
    // With notify_mtime_, tells which lock file the watch belongs to. An inotify watch follows an
    // inode, not a name, so a replaced lock file needs a new watch.
    ino_t notify_inode_ = 0;
    struct timespec notify_mtime_ {};
};

// Hard-links the temporary file to the lock name: true when the lock is ours.
bool LockWait::install() {
    // link fails with EEXIST when the name is present, and the kernel makes that test and the
    // creation one step, so two processes cannot both succeed.
    if (::link(tmp_.c_str(), lock_path_.c_str()) == 0) return true;
    if (errno == EEXIST) return false;
    throw Exception::IO::LinkError({{"path", tmp_}, {"target", lock_path_}, {"error", errno}});
}

// Takes a stale lock file over. Waiters that judged the same stale file take
// turns on an flock (on the stale file's own descriptor; on its directory
// when it is not a regular file, which only a planted link or FIFO can be),
// and the inode and modification time seen through the path (and the
// descriptor) must still be the judged ones, so a lock renewed or taken over
// meanwhile is never replaced.
bool LockWait::take_over(ino_t judged_inode, const struct timespec& judged_mtime) {
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer.
    Fd guard(::open(lock_path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // A vanished lock file counts as free only if none had been judged (inode 0), and even then
    // the link in install() decides.
    if (!guard && errno == ENOENT) return judged_inode == 0 && install();
    struct stat by_fd {};
    const bool regular = guard && ::fstat(guard.get(), &by_fd) == 0 && S_ISREG(by_fd.st_mode);
    if (!regular) {
        guard.reset(::open(directory_of(lock_path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!guard) return false;
    }
    if (::flock(guard.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK || errno == EINTR) return false;
        throw Exception::IO::FlockError({{"path", lock_path_}, {"error", errno}, {"operation", "LOCK_EX|LOCK_NB"}});
    }
    if (regular && (by_fd.st_ino != judged_inode || !same_time(by_fd.st_mtim, judged_mtime))) return false;
    struct stat by_path {};
    // This look must come after the flock. Say A and B both judged inode 50 stale: A renames its
    // inode 61 into place and lets go, B then gets the flock on 50, but sees 61 at the path and
    // returns false.
    if (::lstat(lock_path_.c_str(), &by_path) != 0) {
        if (errno == ENOENT) return false;
        throw Exception::IO::StatError({{"path", lock_path_}, {"error", errno}});
    }
    if (by_path.st_ino != judged_inode || !same_time(by_path.st_mtim, judged_mtime)) return false;
    // rename replaces the stale file in one step, so the name is not free in between for a third
    // process to link. The file keeps its inode and modification time, which safeunlock compares
    // later.
    if (::rename(tmp_.c_str(), lock_path_.c_str()) != 0)
        throw Exception::IO::RenameError({{"path", tmp_}, {"target", lock_path_}, {"error", errno}});
    return true;
}

// After the wait time: a locked file still held by flock means its owner is
// at work, so the waiter gives up instead of taking the dot-lock over.
void LockWait::check_locked_file_flock(double waited) {
    Fd fd(::open(locked_.c_str(), O_WRONLY | O_NONBLOCK | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    // A file that is missing or cannot be opened gives no sign of an owner, so the takeover goes
    // ahead.
    if (!fd) return;
    // The probe asks for an exclusive lock, so a reader's shared flock counts as busy too. If it
    // is granted, it is given back at once.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
        if (::flock(fd.get(), LOCK_UN) != 0)
            throw Exception::IO::FlockError({{"path", locked_}, {"error", errno}, {"operation", "LOCK_UN"}});
        return;
    }
    if (errno == EWOULDBLOCK) throw Exception::LockTimeout({{"path", locked_}, {"timeout", std::floor(waited)}});
    throw Exception::IO::FlockError({{"path", locked_}, {"error", errno}, {"operation", "LOCK_EX|LOCK_NB"}});
}

void LockWait::set_up_notification(LockWatcher& watcher) {
    while (true) {
        notify_.reset();
        if (notify_unavailable_) return;
        try {
            // The watch is added before the reload below. A change made before the watch existed
            // raises no event, but shows up as `changed` in the reload, and the loop then sets up
            // a new watch.
            auto n = std::make_unique<Inotify::Inotify>();
            n->add(lock_path_, LOCK_EVENTS);
            notify_ = std::move(n);
        } catch (const Exception::IO::InotifyError& e) {
            const auto err = e.get("error");
            if (err == ENOENT) {
                watcher.reload_from_disk();
                return;  // the lock file went away: the next pass tries again
            }
            notify_unavailable_ = true;
            // A lock file that may not be read is no surprise, so EACCES falls back to sleeping
            // without a warning.
            if (err != EACCES) warn(Exception::get_string(e));
            return;
        }
        watcher.reload_from_disk();
        if (!watcher.exists()) {
            notify_.reset();
            return;
        }
        if (!watcher.changed) break;
    }
    notify_inode_ = watcher.inode;
    notify_mtime_ = watcher.mtime;
}

// Looks at the owner the lock file names: takes a dead owner's (or an
// empty) lock file over, recognises our own lock, or says to wait.
LockWait::Verdict LockWait::judge_owner(LockWatcher& watcher, LockInfoCache& cache) {
    const auto info = cache.get(watcher.inode, watcher.mtime);
    if (!info) {
        // The reload below overwrites the watcher, while take_over needs the identity that was
        // judged, so it is copied first.
        const off_t size_before = watcher.size;
        const ino_t inode = watcher.inode;
        const struct timespec mtime = watcher.mtime;
        watcher.reload_from_disk();
        // Empty on both looks and unchanged between them. run() writes the contents before
        // linking, so an empty file is not one of its locks caught half written.
        if (size_before == 0 && watcher.size == 0 && watcher.exists() && !watcher.changed) {
            warn("Process " + std::to_string(::getpid()) + " (euid " + std::to_string(::geteuid()) +
                 ") found the lock file “" + lock_path_ + "” empty (owner uid " + std::to_string(watcher.uid) +
                 ", modified at " + std::to_string(watcher.mtime.tv_sec) + "); taking it over.");
            if (take_over(inode, mtime)) return Verdict::taken;
        }
        // Unreadable content: wait for a change.
        return watcher.changed ? Verdict::look_again : Verdict::wait;
    }
    // Waiting here would mean waiting for ourselves until the time runs out. The test is by pid,
    // so another thread of this process counts as the same owner.
    if (info->pid == std::to_string(::getpid())) {
        watcher.reload_from_disk();
        warn("Process " + info->pid + " tried to lock “" + locked_ + "” twice (lock file “" + lock_path_ +
             "”, owner " + info->name + ", inode " + std::to_string(watcher.inode) + ", modified at " +
             std::to_string(watcher.mtime.tv_sec) + ").");
        return Verdict::double_lock;
    }
    if (!pid_is_alive(info->pid)) {
        if (take_over(watcher.inode, watcher.mtime)) {
            warn("Process " + std::to_string(::getpid()) + " (euid " + std::to_string(::geteuid()) +
                 ") took over the lock file “" + lock_path_ + "” of " + info->name + " (pid " + info->pid +
                 ", uid " + std::to_string(watcher.uid) + ", modified at " + std::to_string(watcher.mtime.tv_sec) +
                 "), which is no longer running.");
            return Verdict::taken;
        }
        // The takeover failed, perhaps because another waiter was quicker. A changed file is
        // judged again at once; an unchanged one is waited for.
        watcher.reload_from_disk();
        return watcher.changed ? Verdict::look_again : Verdict::wait;
    }
    if (verbose()) {
        ErrnoGuard keep;
        Debug::log_info("Process " + std::to_string(::getpid()) + " waits for “" + locked_ + "”, locked by " +
                        info->name + " (pid " + info->pid + ").");
    }
    return Verdict::wait;
}

Attempt LockWait::run() {
    // 1. A temporary lock file with our content.
    tmp_ = temporary_lock_name(lock_path_);
    Fd fd(::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) {
        const int err = errno;
        const std::string dir = directory_of(lock_path_);
        // AT_EACCESS tests with the effective ids, as open does; plain access would use the real
        // ones. Other failures go back without a warning here.
        if ((err == EPERM || err == EACCES) && ::faccessat(AT_FDCWD, dir.c_str(), W_OK, AT_EACCESS) != 0) {
            // safelock turns this into a skipped lock: the caller goes on without a lock file and
            // relies on the flock alone.
            if (_SKIP_DOTLOCK_WHEN_NO_PERMS) return {Attempt::skipped};
            warn("The system cannot create the temporary lock file “" + tmp_ + "” in “" + dir +
                 "”: " + error_text(err));
        }
        return {Attempt::failed, err};
    }
    auto remover = std::make_unique<_temp>(tmp_);
    // The contents must be complete before install() makes the file visible under the lock name,
    // because other processes read the owner's pid from there.
    SafeFileLock::write_lock_contents(fd.get(), tmp_);
    lock_.set_filehandle_and_unlinker_after_lock(std::move(fd), std::move(remover));

    // 2. The atomic step.
    if (install()) return taken();

    // 3. Someone holds it: wait for it, or take it over, saying so in the
    // process title meanwhile.
    ProcessTitle::Scoped title(ProcessTitle::get() + " - waiting for a lock" +
                               (verbose() ? " on “" + locked_ + "”" : ""));
    LockWatcher watcher(lock_path_);
    LockInfoCache cache(lock_path_);
    const double wait_time = dotlock_wait_time(locked_);
    const auto start = Clock::now();
    while (true) {
        const double waited = seconds_since(start);
        if (waited > wait_time) {
            // Throws LockTimeout when the locked file itself is still held by flock, which stops
            // the takeover below.
            check_locked_file_flock(waited);
            if (watcher.exists()) {
                warn("The lock file “" + lock_path_ + "” (modified at " + std::to_string(watcher.mtime.tv_sec) +
                     ", " + std::to_string(::time(nullptr) - watcher.mtime.tv_sec) +
                     " seconds ago) was not released within " + std::to_string(static_cast<long>(wait_time)) +
                     " seconds; taking it over.");
            }
            // There is one try. If the lock was renewed or taken by another waiter just now, this
            // attempt ends in LockTimeout instead of starting a new wait.
            if (take_over(watcher.inode, watcher.mtime)) return taken();
            throw Exception::LockTimeout({{"path", locked_}, {"timeout", wait_time}});
        }
        if (watcher.exists()) {
            const Verdict v = judge_owner(watcher, cache);
            if (v == Verdict::taken) return taken();
            if (v == Verdict::double_lock) return {Attempt::failed, DOUBLE_LOCK};
            if (v == Verdict::look_again) continue;
        }
        if (install()) return taken();
        watcher.reload_from_disk();
        if (!notify_ || watcher.inode != notify_inode_ || !same_time(watcher.mtime, notify_mtime_)) {
            set_up_notification(watcher);
            // The lock file is gone, so the loop goes straight back to install() instead of
            // sleeping.
            if (!watcher.exists()) continue;
        }
        // The default of 0.3 seconds gives 300 ms. The wait has to be bounded because an owner
        // that dies leaves its lock file unchanged and raises no event; only the next pass through
        // judge_owner notices.
        const int timeout_ms = static_cast<int>(TIME_BETWEEN_DOTLOCK_CHECKS * 1000);
        if (!notify_) {
            sleep_seconds(TIME_BETWEEN_DOTLOCK_CHECKS);
            continue;
        }
        if (notify_->wait(timeout_ms)) {
            if (install()) return taken();
            watcher.reload_from_disk();
            notify_->poll();
        }
    }
}

}  // namespace

// Only the last component has a length limit here, so a long directory part alone changes nothing.
// If the component with its suffix is too long, its hash takes its place in the same directory.
// The result depends on the path text alone, so processes using the same text agree on the lock
// file.
std::string lock_file_name(const std::string& path) {
    std::string name = path + std::string(LOCK_SUFFIX);
    if (name.size() <= MAX_LOCK_COMPONENT) return name;
    const auto slash = name.rfind('/');
    const std::size_t last = slash == std::string::npos ? name.size() : name.size() - slash - 1;
    if (last <= MAX_LOCK_COMPONENT) return name;
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string component = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + Hash::get_fastest_hash(component) + std::string(LOCK_SUFFIX);
}

// One second for each 10000 bytes, held between 196 and 400: a file of 1000000 bytes gives 100 and
// so 196, 3000000 bytes give 300, and 5000000 bytes give 500 and so 400. A file that cannot be
// examined gets 196.
double dotlock_wait_time(const std::string& locked_path) {
    if (LOCK_WAIT_TIME) return *LOCK_WAIT_TIME;
    ErrnoGuard keep;
    struct stat st {};
    if (::stat(locked_path.c_str(), &st) != 0) return MIN_DOTLOCK_WAIT;
    const double by_size = std::floor(static_cast<double>(st.st_size) / 10000);
    return std::clamp(by_size, MIN_DOTLOCK_WAIT, MAX_DOTLOCK_WAIT);
}

bool pid_is_alive(std::string_view pid) noexcept {
    // Nine digits fit both long and pid_t, so stol cannot throw for range. Any other text counts
    // as dead, which lets judge_owner take the lock over.
    if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string_view::npos) return false;
    ErrnoGuard keep;
    const long n = std::stol(std::string(pid));
    if (n <= 0) return false;  // 0 would name our own process group
    // Signal 0 delivers nothing and merely tests for the process. EPERM means it belongs to
    // another user, and /proc then confirms it.
    if (::kill(static_cast<pid_t>(n), 0) == 0) return true;
    if (errno != EPERM) return false;
    return ::access(("/proc/" + std::to_string(n)).c_str(), F_OK) == 0;
}

// Gives no value, with errno set, for a refused path (EINVAL) or a lock this process already holds
// (EDEADLK). Timeouts and system errors leave as exceptions, and a skipped lock is returned as a
// lock object.
std::optional<SafeFileLock> safelock(const std::string& path) {
    if (refused_path(path, "safelock")) return std::nullopt;
    verbose();
    SafeFileLock lock = SafeFileLock::new_before_lock(lock_file_name(path), path);
    int err = 0;
    for (int attempt = 1; attempt <= MAX_DOTLOCK_ATTEMPTS; ++attempt) {
        const Attempt a = LockWait(path, lock).run();
        if (a.kind == Attempt::taken) {
            lock.mark_held();
            return lock;
        }
        if (a.kind == Attempt::skipped) return SafeFileLock::skipped();
        err = a.error;
        if (err == DOUBLE_LOCK) {
            errno = EDEADLK;
            return std::nullopt;
        }
    }
    warn("The system failed to lock “" + lock.get_path() + "” after " + std::to_string(MAX_DOTLOCK_ATTEMPTS) +
         " attempts.");
    // `err` is the errno of the last attempt, from creating the temporary lock file.
    throw Exception::IO::DotLockError({{"path", lock.get_path()}, {"error", err}});
}

namespace {

bool is_regular_file(int fd) {
    // Asking the descriptor describes the file really opened, even if the path has been replaced
    // since.
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<SafeFileLock> open_locked(Fd& fh, const std::string& path, int flags, std::optional<mode_t> perms,
                                        bool writes, const std::string& mode_text) {
    auto lock = safelock(path);
    if (!lock) {
        warn("The system failed to lock “" + path + "”: " + error_text(errno));
        return std::nullopt;
    }
    // Opening comes after safelock because O_TRUNC empties the file right here, before flock_step
    // has run.
    Fd fd(FileUtils::Open::sysopen_with_real_perms(path, flags | O_CLOEXEC, perms));
    if (!fd) {
        // Unlocking and warning may change errno, so the reason for the failed open is saved and
        // put back for the caller.
        const int err = errno;
        if (!lock->is_skipped()) safeunlock(*lock);
        if (!_SKIP_WARN_ON_OPEN_FAIL)
            warn("The system failed to open “" + path + "” (" + mode_text + "): " + error_text(err));
        errno = err;
        return std::nullopt;
    }
    if (writes && !is_regular_file(fd.get())) {
        fd.close();
        if (!lock->is_skipped()) safeunlock(*lock);
        if (!_SKIP_WARN_ON_OPEN_FAIL) warn("The system refuses to write to “" + path + "”: it is not a regular file.");
        errno = EINVAL;
        return std::nullopt;
    }
    try {
        flock_step(fd.get(), path, writes);
    } catch (...) {
        // A failed flock must not leave the lock file behind, so both are given up before the
        // exception goes on, with errno kept.
        ErrnoGuard keep;
        fd.close();
        if (!lock->is_skipped()) safeunlock(*lock);
        throw;
    }
    // The caller's descriptor is replaced only now; on the failure paths above it stays as it was.
    fh = std::move(fd);
    ++open_locks;
    return lock;
}

}  // namespace

std::optional<SafeFileLock> safeopen(Fd& fh, std::string_view mode, const std::string& path) {
    const auto m = parse_mode(mode);
    if (!m) {
        warn("safeopen: refusing the open mode “" + std::string(mode) + "”.");
        errno = EINVAL;
        return std::nullopt;
    }
    if (refused_path(path, "safeopen")) return std::nullopt;
    return open_locked(fh, path, m->flags, std::nullopt, m->writes, "mode " + std::string(mode));
}

std::optional<SafeFileLock> safesysopen(Fd& fh, const std::string& path, int flags, std::optional<mode_t> permissions) {
    if (refused_path(path, "safesysopen")) return std::nullopt;
    flags &= SAFESYSOPEN_FLAG_MASK;
    std::string text = "flags " + std::to_string(flags);
    // The number is printed in decimal, so 0644 appears as 420 in the message.
    if (permissions) text += ", permissions " + std::to_string(*permissions & 0777);
    return open_locked(fh, path, flags, permissions, flags_write(flags), text);
}

std::optional<SafeFileLock> safesysopen_no_warn_on_fail(Fd& fh, const std::string& path, int flags,
                                                        std::optional<mode_t> permissions) {
    _SKIP_WARN_ON_OPEN_FAIL = true;
    return safesysopen(fh, path, flags, permissions);
}

std::optional<SafeFileLock> safeopen_skip_dotlock_if_not_root(Fd& fh, std::string_view mode, const std::string& path) {
    // Assigned on each call, so a call as root switches the skipping off again.
    _SKIP_DOTLOCK_WHEN_NO_PERMS = ::geteuid() != 0;
    return safeopen(fh, mode, path);
}

std::optional<SafeFileLock> safesysopen_skip_dotlock_if_not_root(Fd& fh, const std::string& path, int flags,
                                                                 std::optional<mode_t> permissions) {
    _SKIP_DOTLOCK_WHEN_NO_PERMS = ::geteuid() != 0;
    return safesysopen(fh, path, flags, permissions);
}

std::optional<SafeFileLock> safelock_skip_dotlock_if_not_root(const std::string& path) {
    _SKIP_DOTLOCK_WHEN_NO_PERMS = ::geteuid() != 0;
    return safelock(path);
}

bool safereopen(Fd& fh, std::string_view mode, const std::string& path) {
    if (!fh) {
        throw Exception::InvalidParameter::raw<Exception::InvalidParameter>(
            "safereopen needs an open descriptor.\n" + Exception::current_stack_trace(1));
    }
    const auto m = parse_mode(mode);
    if (!m) {
        warn("safereopen: refusing the open mode “" + std::string(mode) + "”.");
        errno = EINVAL;
        return false;
    }
    if (refused_path(path, "safereopen")) return false;
    Fd fresh(FileUtils::Open::sysopen_with_real_perms(path, m->flags));
    if (!fresh) return false;
    // dup3 puts the new file under the old descriptor number, so the caller's number stays valid.
    // An flock belongs to the open file, not to the number, so flock_step must lock anew; until
    // then the lock file is what keeps others out. If flock_step throws, the descriptor already
    // refers to the new file.
    if (::dup3(fresh.get(), fh.get(), O_CLOEXEC) < 0) return false;
    fresh.close();
    flock_step(fh.get(), path, m->writes);
    return true;
}

bool safeunlock(SafeFileLock& lock) {
    if (lock.is_skipped() || lock.is_released()) return true;
    const std::string& lock_path = lock.get_path();
    struct stat st {};
    const bool exists = ::lstat(lock_path.c_str(), &st) == 0;
    // Marks the lock released whatever the outcome, so that a second call does nothing.
    auto finish = [&](bool ok) {
        lock.mark_released();
        return ok;
    };
    if (!exists) {
        std::string what;
        try {
            what = lock.get_path_to_file_being_locked();
        } catch (...) {
            what = lock_path;
        }
        warn("The lock file of “" + what + "” is missing.");
        lock.close();
        return finish(false);
    }
    // Both values must match, because a filesystem can give a freed inode number to a new file.
    // Inode 0 means none was recorded, and the pid in the file decides below.
    if (lock.get_inode() != 0 && lock.get_inode() == st.st_ino && same_time(lock.get_mtime(), st.st_mtim)) {
        // A file that has vanished since the lstat is as good as removed.
        if (::unlink(lock_path.c_str()) != 0 && errno != ENOENT) {
            warn("The system failed to remove the lock file “" + lock_path + "” (euid " +
                 std::to_string(::geteuid()) + ", egid " + std::to_string(::getegid()) + "): " + error_text(errno));
            lock.close();
            return finish(false);
        }
        return finish(lock.close() == 0);
    }
    lock.close();
    std::optional<SafeFileLock::Contents> contents;
    try {
        contents = SafeFileLock::fetch_lock_contents_if_exists(lock_path);
    } catch (const std::exception& e) {
        warn(Exception::get_string(e));
    }
    if (!contents || contents->pid.empty()) return finish(false);
    // The identity differs but the file names this process, so it is still ours to remove. If it
    // names another process, it stays in place.
    if (contents->pid == std::to_string(::getpid())) {
        if (::unlink(lock_path.c_str()) != 0 && errno != ENOENT) return finish(false);
        return finish(true);
    }
    warn("Process " + std::to_string(::getpid()) + " did not remove the lock file “" + lock_path +
         "”: process " + contents->pid + " (" + contents->name + ") holds it now (inode " +
         std::to_string(lock.get_inode()) + " and modified at " + std::to_string(lock.get_mtime().tv_sec) +
         " when locked; now inode " + std::to_string(st.st_ino) + ", modified at " +
         std::to_string(st.st_mtim.tv_sec) + ").");
    return finish(false);
}

bool safeunlock(const std::string& lock_path) {
    if (lock_path.empty()) {
        warn("safeunlock: no lock was given.");
        return false;
    }
    // There is no descriptor to hand over here; the other overload still checks that the lock file
    // is ours before removing it.
    SafeFileLock lock(lock_path, Fd(), std::nullopt);
    return safeunlock(lock);
}

bool safeclose(Fd& fh, SafeFileLock* lock, const std::function<void()>& before_release) {
    // Runs while the flock and the lock file are both still held, so the callback can finish work
    // on the file.
    if (before_release) before_release();
    bool closed = true;
    if (fh) {
        // The flock goes before the lock file, so the next owner of the lock file does not find
        // this flock still in its way.
        if (::flock(fh.get(), LOCK_UN) != 0)
            warn("The system failed to release the lock on “" + (lock ? lock->get_path() : std::string("?")) +
                 "”: " + error_text(errno));
        closed = fh.close() == 0;
    }
    bool unlocked = false;
    if (lock) {
        unlocked = safeunlock(*lock);
    } else {
        warn("safeclose: no lock was given.");
    }
    if (closed && unlocked) --open_locks;
    return closed && unlocked;
}

// A snapshot that can be out of date on return. A lock held by this process counts as well; a lock
// file with a dead owner, or one that cannot be read, gives false.
bool is_locked(const std::string& path) {
    try {
        const auto c = SafeFileLock::fetch_lock_contents_if_exists(lock_file_name(path));
        return c && pid_is_alive(c->pid);
    } catch (...) {
        return false;
    }
}

int open_lock_count() noexcept { return open_locks; }

}  // namespace Orvane::SafeFile
