/*
 * Ties a lock file to an object that releases it at most once. An object either receives its open
 * lock file in the constructor, or starts with new_before_lock and gets it through
 * set_filehandle_and_unlinker_after_lock. Neither way marks it as held: only after mark_held does
 * destruction or assignment call SafeFile::safeunlock, and a move hands that duty on. Waiters
 * learn the owner through fetch_lock_contents_if_exists, which parses the text that
 * write_lock_contents produces.
 */
#include "Orvane/SafeFileLock.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Orvane/Debug.hpp"
#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/SafeFile.hpp"

namespace Orvane::SafeFile {

// The skip setting is copied here, so changing it later does not alter whether this object warns.
_temp::_temp(std::string path)
    : path_(std::move(path)), skip_dotlock_(_SKIP_DOTLOCK_WHEN_NO_PERMS), pid_(::getpid()) {}

_temp::~_temp() {
    ErrnoGuard keep;
    if (::unlink(path_.c_str()) != 0) {
        const int err = errno;
        if (skip_dotlock_ || err == ENOENT || ::getpid() != pid_) return;
        // Building the message or logging it may throw, and an exception must not leave a
        // destructor.
        try {
            Debug::log_warn("The system failed to remove the temporary lock file “" + path_ +
                            "”: " + std::strerror(err));
        } catch (...) {
        }
    }
}

}  // namespace Orvane::SafeFile

namespace Orvane {

namespace {
constexpr std::size_t MAX_LOCK_CONTENT = 8192;
constexpr const char* PLACEHOLDER = "(unknown)";

// A line break in the name would shift the fields for the reader: "a\nb" would come back as name
// "a" and object "b".
std::string program_name() {
    const char* name = ::program_invocation_name;
    std::string text = name && *name ? name : "(unknown program)";
    for (char& c : text)
        if (c == '\n' || c == '\r') c = '?';  // one line: the name
    return text;
}
}  // namespace

SafeFileLock::SafeFileLock(std::string lock_path, FileUtils::Fd fd, std::optional<std::string> locked_path)
    : path_(std::move(lock_path)), fd_(std::move(fd)), locked_path_(std::move(locked_path)),
      owner_pid_(::getpid()) {
    // Writing changes the modification time, so the identity has to be recorded afterwards or it
    // would not match the finished file.
    if (fd_) write_lock_contents(fd_.get(), path_);
    record_identity();
}

SafeFileLock SafeFileLock::new_before_lock(std::string lock_path, std::string locked_path) {
    SafeFileLock l;
    l.path_ = std::move(lock_path);
    l.locked_path_ = std::move(locked_path);
    l.owner_pid_ = ::getpid();
    return l;
}

SafeFileLock SafeFileLock::skipped() {
    SafeFileLock l;
    l.skipped_ = true;
    l.owner_pid_ = ::getpid();
    return l;
}

// Clearing held_ in the source keeps its destructor from releasing the lock that now belongs to
// this object.
SafeFileLock::SafeFileLock(SafeFileLock&& o) noexcept
    : path_(std::move(o.path_)), fd_(std::move(o.fd_)), locked_path_(std::move(o.locked_path_)),
      inode_(o.inode_), mtime_(o.mtime_), remover_(std::move(o.remover_)), skipped_(o.skipped_),
      held_(std::exchange(o.held_, false)), released_(o.released_),
      owner_pid_(o.owner_pid_) {}

SafeFileLock& SafeFileLock::operator=(SafeFileLock&& o) noexcept {
    if (this != &o) {
        // The old lock goes first, while its path and identity are still in the members. Without
        // the self-check, assigning an object to itself would release its own lock.
        release_if_held();
        path_ = std::move(o.path_);
        fd_ = std::move(o.fd_);
        locked_path_ = std::move(o.locked_path_);
        inode_ = o.inode_;
        mtime_ = o.mtime_;
        remover_ = std::move(o.remover_);
        skipped_ = o.skipped_;
        held_ = std::exchange(o.held_, false);
        released_ = o.released_;
        owner_pid_ = o.owner_pid_;
    }
    return *this;
}

SafeFileLock::~SafeFileLock() { release_if_held(); }

// A forked child has a copy of the object with held_ set, hence the process check. Exceptions are
// swallowed because this runs in the destructor and in noexcept assignment, where they would end
// the process. held_ is cleared in every case, so a failed release is not tried again.
void SafeFileLock::release_if_held() noexcept {
    if (held_ && !skipped_ && owner_pid_ == ::getpid()) {
        ErrnoGuard keep;
        try {
            SafeFile::safeunlock(*this);
        } catch (...) {
        }
    }
    held_ = false;
}

// The descriptor is preferred because it still shows the file that was opened even if the path now
// names another one. When the status call fails, the earlier values stay, which are zero in a new
// object.
void SafeFileLock::record_identity() {
    struct stat st {};
    const int rc = fd_ ? ::fstat(fd_.get(), &st) : ::stat(path_.c_str(), &st);
    if (rc == 0) {
        inode_ = st.st_ino;
        mtime_ = st.st_mtim;
    }
}

SafeFileLock& SafeFileLock::set_filehandle_and_unlinker_after_lock(FileUtils::Fd fd,
                                                                   std::unique_ptr<SafeFile::_temp> remover) {
    // The descriptor must be stored before record_identity, which reads from it. Replacing
    // remover_ destroys the previous one, and that unlinks its temporary file.
    fd_ = std::move(fd);
    record_identity();
    remover_ = std::move(remover);
    return *this;
}

// Leaves the recorded inode and modification time as they are, unlike
// set_filehandle_and_unlinker_after_lock.
SafeFileLock& SafeFileLock::set_filehandle(FileUtils::Fd fd) {
    fd_ = std::move(fd);
    return *this;
}

const std::string& SafeFileLock::get_path_to_file_being_locked() const {
    if (!locked_path_) throw Exception::MissingParameter(Exception::Fields{{"name", "path_to_file_being_locked"}});
    return *locked_path_;
}

std::optional<struct stat> SafeFileLock::stat_ar() const {
    struct stat st {};
    if ((fd_ ? ::fstat(fd_.get(), &st) : ::stat(path_.c_str(), &st)) != 0) return std::nullopt;
    return st;
}

std::optional<struct stat> SafeFileLock::lstat_ar() const {
    struct stat st {};
    if ((fd_ ? ::fstat(fd_.get(), &st) : ::lstat(path_.c_str(), &st)) != 0) return std::nullopt;
    return st;
}

// Does not release the lock: held_ is unchanged, so an object that is held still goes through
// safeunlock when destroyed.
int SafeFileLock::close() {
    remover_.reset();
    return fd_.close();
}

// Process 123 running as "name" writes "123\nname\n". A short write is not continued but treated
// as a failure, reported as ENOSPC because errno is not set then.
void SafeFileLock::write_lock_contents(int fd, const std::string& lock_path) {
    const std::string content = std::to_string(::getpid()) + "\n" + program_name() + "\n";
    ssize_t n;
    do {
        n = ::write(fd, content.data(), content.size());
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(content.size())) {
        const int err = n < 0 ? errno : ENOSPC;
        throw Exception::IO::FileWriteError({{"path", lock_path}, {"error", err}});
    }
}

std::optional<SafeFileLock::Contents> SafeFileLock::fetch_lock_contents_if_exists(const std::string& lock_path) {
    if (lock_path.empty()) throw Exception::MissingParameter(Exception::Fields{{"name", "lock_path"}});
    Contents c;
    // Without O_NONBLOCK, opening a FIFO at this path would hang until a writer came. The type is
    // checked on the descriptor afterwards, so the check applies to the very file that is read.
    c.fd.reset(::open(lock_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!c.fd) {
        if (errno == ENOENT) return std::nullopt;
        throw Exception::IO::FileOpenError({{"path", lock_path}, {"error", errno}, {"mode", "<"}});
    }
    struct stat st {};
    if (::fstat(c.fd.get(), &st) != 0)
        throw Exception::IO::FileOpenError({{"path", lock_path}, {"error", errno}, {"mode", "<"}});
    if (!S_ISREG(st.st_mode))
        throw Exception::IO::FileOpenError({{"path", lock_path}, {"error", EINVAL}, {"mode", "<"}});
    // Taken from the descriptor, so the identity belongs to the text returned; LockInfoCache
    // compares it with the one it was asked for.
    c.inode = st.st_ino;
    c.mtime = st.st_mtim;
    std::string text(MAX_LOCK_CONTENT, '\0');
    std::size_t got = 0;
    // Reads until end of file or until the buffer is full; anything beyond MAX_LOCK_CONTENT is
    // ignored without an error.
    while (got < text.size()) {
        const ssize_t n = ::read(c.fd.get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Exception::IO::FileReadError({{"path", lock_path}, {"error", errno}});
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    // "<pid line>\n<name>\n<object text>"
    const auto nl1 = text.find('\n');
    // Without a line break nl1 is npos and the whole text counts as the first line.
    const std::string first = text.substr(0, nl1);
    // The digits need not start the line: "pid 123 x45" gives "123". A line without digits leaves
    // the pid empty, which LockInfoCache treats as no known owner.
    const auto digit = first.find_first_of("0123456789");
    if (digit != std::string::npos) {
        const auto end = first.find_first_not_of("0123456789", digit);
        c.pid = first.substr(digit, end == std::string::npos ? std::string::npos : end - digit);
    }
    if (nl1 != std::string::npos && nl1 + 1 < text.size()) {
        const auto nl2 = text.find('\n', nl1 + 1);
        // In "123\nname\nrest" the breaks are at 3 and 8, so the name is the 4 characters from 4
        // and the object starts at 9.
        c.name = text.substr(nl1 + 1, nl2 == std::string::npos ? std::string::npos : nl2 - nl1 - 1);
        if (nl2 != std::string::npos && nl2 + 1 < text.size()) c.object = text.substr(nl2 + 1);
    }
    if (c.name.empty()) c.name = PLACEHOLDER;
    // Text from write_lock_contents ends after the name, so its object is always the placeholder.
    if (c.object.empty()) c.object = PLACEHOLDER;
    return c;
}

}  // namespace Orvane
