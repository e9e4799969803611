#include "Orvane/Autodie.hpp"

#include <sys/socket.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Attr.hpp"
#include "Orvane/FileUtils/Open.hpp"

namespace Orvane::Autodie {

bool _SYSWRITE_FAIL_EINTR = false;

namespace X = Orvane::Exception;

namespace {

struct ModeFlags {
    std::string_view mode;
    int flags;
};

constexpr ModeFlags OPEN_MODES[] = {
    {"<", O_RDONLY},
    {">", O_WRONLY | O_CREAT | O_TRUNC},
    {">>", O_WRONLY | O_CREAT | O_APPEND},
    {"+<", O_RDWR},
    {"+>", O_RDWR | O_CREAT | O_TRUNC},
    {"+>>", O_RDWR | O_CREAT | O_APPEND},
};

// Sets a flag for the scope and puts the old value back.
class FlagOverride {
public:
    FlagOverride(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
    ~FlagOverride() { flag_ = saved_; }
    FlagOverride(const FlagOverride&) = delete;
    FlagOverride& operator=(const FlagOverride&) = delete;

private:
    bool& flag_;
    bool saved_;
};

// The part of `buffer` that a write of (length, offset) covers, or nothing
// when the offset lies outside the buffer.
std::optional<std::string_view> write_span(std::string_view buffer, std::optional<std::size_t> length,
                                           std::optional<long> offset) {
    std::size_t start = 0;
    if (offset) {
        const long off = *offset;
        const auto size = static_cast<long>(buffer.size());
        if (off > size || -off > size) return std::nullopt;
        start = static_cast<std::size_t>(off < 0 ? size + off : off);
    }
    std::string_view span = buffer.substr(start);
    if (length && *length < span.size()) span = span.substr(0, *length);
    return span;
}

[[noreturn]] void throw_bad_offset(std::optional<long> offset) {
    throw X::InvalidParameter("The offset “[_1]” lies outside the buffer.", {offset.value_or(0)});
}

std::size_t write_checked(int fd, std::string_view buffer, std::optional<std::size_t> length,
                          std::optional<long> offset) {
    ErrnoGuard keep;
    auto span = write_span(buffer, length, offset);
    if (!span) throw_bad_offset(offset);
    while (true) {
        ssize_t n = ::write(fd, span->data(), span->size());
        if (n >= 0) return static_cast<std::size_t>(n);
        const int err = errno;
        if (err == EINTR && !_SYSWRITE_FAIL_EINTR) continue;
        throw X::IO::FileWriteError({{"error", err}, {"length", span->size()}});
    }
}

bool exists_with(int (*stat_fn)(const char*, struct stat*), const std::string& path) {
    ErrnoGuard keep;
    struct stat st {};
    if (stat_fn(path.c_str(), &st) == 0) return true;
    const int err = errno;
    if (err == ENOENT) return false;
    throw X::IO::StatError({{"error", err}, {"path", path}});
}

}  // namespace

FileUtils::Fd open(std::string_view mode, const std::string& path, mode_t perms) {
    ErrnoGuard keep;
    const ModeFlags* found = nullptr;
    for (const auto& m : OPEN_MODES)
        if (m.mode == mode) found = &m;
    if (found == nullptr) {
        throw X::InvalidParameter("The open mode “[_1]” is not supported.", {std::string(mode)});
    }
    int fd = ::open(path.c_str(), found->flags | O_CLOEXEC, perms);
    if (fd >= 0) return FileUtils::Fd(fd);
    const int err = errno;
    const auto attrs = FileUtils::Attr::get_file_or_fh_attributes(path);
    throw X::IO::FileOpenError({{"mode", std::string(mode)},
                                {"path", path},
                                {"error", err},
                                {"immutable", attrs.IMMUTABLE},
                                {"append_only", attrs.APPEND_ONLY}});
}

void close(int fd, std::string_view filename) {
    ErrnoGuard keep;
    if (::close(fd) == 0) return;
    const int err = errno;
    if (err == EINTR) return;  // Linux has released the descriptor already
    X::Fields fields{{"error", err}};
    if (!filename.empty()) fields.emplace_back("path", std::string(filename));
    throw X::IO::FileCloseError(std::move(fields));
}

bool exists(const std::string& path) { return exists_with(::stat, path); }

bool exists_nofollow(const std::string& path) { return exists_with(::lstat, path); }

int fcntl(int fd, int cmd, long arg) {
    ErrnoGuard keep;
    int r = ::fcntl(fd, cmd, arg);
    if (r != -1) return r;
    throw X::IO::FcntlError({{"error", errno}, {"fd", fd}});
}

void print(int fd, std::string_view text) {
    ErrnoGuard keep;
    const std::size_t total = text.size();
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw X::IO::FileWriteError({{"error", n < 0 ? errno : EIO}, {"length", total}});
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void rename(const std::string& old_path, const std::string& new_path) {
    ErrnoGuard keep;
    if (::rename(old_path.c_str(), new_path.c_str()) == 0) return;
    throw X::IO::RenameError({{"error", errno}, {"path", old_path}, {"newpath", new_path}});
}

off_t seek(int fd, off_t position, int whence) {
    ErrnoGuard keep;
    off_t r = ::lseek(fd, position, whence);
    if (r != static_cast<off_t>(-1)) return r;
    throw X::IO::FileSeekError(
        {{"fd", fd}, {"error", errno}, {"whence", whence}, {"position", static_cast<long long>(position)}});
}

struct stat stat(const std::string& path) {
    ErrnoGuard keep;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return st;
    throw X::IO::StatError({{"error", errno}, {"path", path}});
}

struct stat stat(int fd) {
    ErrnoGuard keep;
    struct stat st {};
    if (::fstat(fd, &st) == 0) return st;
    throw X::IO::StatError(X::Fields{{"error", errno}});
}

std::size_t syswrite_sigguard(int fd, std::string_view buffer, std::optional<std::size_t> length,
                              std::optional<long> offset) {
    return write_checked(fd, buffer, length, offset);
}

std::size_t syswrite(int fd, std::string_view buffer, std::optional<std::size_t> length,
                     std::optional<long> offset) {
    FlagOverride no_retry(_SYSWRITE_FAIL_EINTR, true);
    return write_checked(fd, buffer, length, offset);
}

namespace {
template <class WriteOnce>
bool all_or_false(std::string_view buffer, WriteOnce&& write_once) noexcept {
    while (!buffer.empty()) {
        const ssize_t n = write_once(buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        buffer.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}
}  // namespace

bool write_all_or_false(int fd, std::string_view buffer) noexcept {
    return all_or_false(buffer, [fd](std::string_view b) { return ::write(fd, b.data(), b.size()); });
}

bool send_all_or_false(int fd, std::string_view buffer) noexcept {
    return all_or_false(buffer, [fd](std::string_view b) { return ::send(fd, b.data(), b.size(), MSG_NOSIGNAL); });
}

void syswrite_all(int fd, std::string_view buffer) {
    while (!buffer.empty()) {
        std::size_t n = syswrite_sigguard(fd, buffer);
        if (n == 0) throw X::IO::FileWriteError({{"error", EIO}, {"length", buffer.size()}});
        buffer.remove_prefix(n);
    }
}

std::size_t sysread_sigguard(int fd, std::string& buffer, std::size_t length, std::optional<long> offset) {
    ErrnoGuard keep;
    std::size_t start = 0;
    if (offset) {
        const long off = *offset;
        if (off < 0 && -off > static_cast<long>(buffer.size())) {
            throw X::InvalidParameter("The offset “[_1]” lies outside the buffer.", {off});
        }
        start = static_cast<std::size_t>(off < 0 ? static_cast<long>(buffer.size()) + off : off);
    }
    // A failed read leaves the buffer as it was.
    const std::size_t old_size = buffer.size();
    std::string tail = start < old_size ? buffer.substr(start) : std::string();
    buffer.resize(start + length, '\0');
    while (true) {
        ssize_t n = ::read(fd, buffer.data() + start, length);
        if (n >= 0) {
            buffer.resize(start + static_cast<std::size_t>(n));
            return static_cast<std::size_t>(n);
        }
        const int err = errno;
        if (err == EINTR) continue;
        buffer.resize(std::min(start, old_size));
        buffer += tail;
        throw X::IO::FileReadError({{"error", err}, {"length", length}});
    }
}

void truncate(const std::string& path, off_t length) {
    ErrnoGuard keep;
    if (::truncate(path.c_str(), length) == 0) return;
    throw X::IO::FileTruncateError({{"error", errno}, {"length", static_cast<long long>(length)}, {"path", path}});
}

void truncate(int fd, off_t length) {
    ErrnoGuard keep;
    if (::ftruncate(fd, length) == 0) return;
    throw X::IO::FileTruncateError({{"error", errno}, {"length", static_cast<long long>(length)}});
}

int unlink_if_exists(const std::string& path) {
    ErrnoGuard keep;
    if (::unlink(path.c_str()) == 0) return 1;
    const int err = errno;
    if (err == ENOENT) return 0;
    throw X::IO::UnlinkError({{"error", err}, {"path", path}});
}

}  // namespace Orvane::Autodie
