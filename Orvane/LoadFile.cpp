/*
 * Reads whole files, or a byte range of one, into strings. The throwing functions go through
 * load_with, which opens the file and sorts the open errors, and then read_open, which reads and
 * closes the descriptor. The quiet ones share quiet_load, which turns failures into an empty
 * optional and leaves the reason in errno.
 */
#include "Orvane/LoadFile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Orvane/Debug.hpp"
#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/LoadFile/ReadFast.hpp"

namespace Orvane::LoadFile {

namespace {

using ReadFast::read_all_fast;
using ReadFast::read_fast;

void close_or_warn(int fd, const std::string& path) {
    if (::close(fd) != 0) {
        ErrnoGuard keep;
        Debug::log_warn("The system failed to close “" + path + "”: " + std::strerror(errno));
    }
}

// Reads an open descriptor as load() describes; closes it.
std::string read_open(int fd, const std::string& path, std::size_t offset,
                      std::optional<std::size_t> length) {
    std::string text;
    try {
        // Offset 0 makes no seek, so a path that cannot seek, such as a FIFO, can still be read
        // from its start.
        if (offset != 0 && ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
            throw Exception::IO::FileSeekError(
                {{"path", path}, {"offset", offset}, {"whence", "SEEK_SET"}, {"error", errno}});
        }
        if (!length) {
            read_all_fast(fd, text);
        } else {
            // One read may return less than asked. For a length of 10, a first read of 4 bytes is
            // followed by a request for 6 stored at offset 4; passing text.size() as the offset is
            // what keeps the earlier bytes. A return of 0 is end of file, so a short file gives a
            // short text.
            while (text.size() < *length) {
                if (read_fast(fd, text, *length - text.size(), text.size()) == 0) break;
            }
        }
    } catch (Exception::IO::FileReadError& e) {
        ::close(fd);
        // The reader knows only the descriptor, so the error is built again with the path added.
        Exception::IO::FileReadError with_path({{"path", path}, {"error", e.get("error")}});
        throw with_path;
    } catch (...) {
        ErrnoGuard keep;
        ::close(fd);
        throw;
    }
    close_or_warn(fd, path);
    return text;
}

std::optional<std::string> load_with(const std::string& path, int extra_flags, bool missing_ok,
                                     std::size_t offset, std::optional<std::size_t> length) {
    // c_str() would end at the NUL, and open would then act on a shorter, different path.
    if (path.find('\0') != std::string::npos) {
        throw Exception::IO::FileOpenError({{"path", path}, {"error", EINVAL}, {"mode", "<"}});
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | extra_flags);
    if (fd < 0) {
        const int err = errno;
        // ELOOP counts as missing only with O_NOFOLLOW, where it can mean that the last part is a
        // link. Without that flag it is a real failure to resolve the path and throws.
        if (missing_ok && (err == ENOENT || err == ENOTDIR || (err == ELOOP && (extra_flags & O_NOFOLLOW))))
            return std::nullopt;
        if (err == ENOENT) throw Exception::IO::FileNotFoundError({{"path", path}, {"error", err}});
        throw Exception::IO::FileOpenError({{"path", path}, {"error", err}, {"mode", "<"}});
    }
    return read_open(fd, path, offset, length);
}

std::optional<std::string> quiet_load(const std::string& path) noexcept {
    if (path.find('\0') != std::string::npos) {
        errno = EINVAL;
        return std::nullopt;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    try {
        read_all_fast(fd, text);
    } catch (...) {
        // close may change errno, which must still hold the read's error for the caller.
        ErrnoGuard keep;
        ::close(fd);
        return std::nullopt;
    }
    ::close(fd);
    return text;
}

}  // namespace

std::string load(const std::string& path, std::size_t offset, std::optional<std::size_t> length) {
    // With missing_ok false, load_with either throws or returns a text, so the dereference always
    // has a value.
    return *load_with(path, 0, false, offset, length);
}

std::optional<std::string> load_if_exists(const std::string& path, std::size_t offset,
                                          std::optional<std::size_t> length) {
    return load_with(path, 0, true, offset, length);
}

std::optional<std::string> load_nofollow_if_exists(const std::string& path, std::size_t offset,
                                                   std::optional<std::size_t> length) {
    return load_with(path, O_NOFOLLOW, true, offset, length);
}

std::optional<std::string> loadfile(const std::string& path) noexcept { return quiet_load(path); }

std::optional<std::string> loadbinfile(const std::string& path) noexcept { return quiet_load(path); }

std::optional<std::vector<std::string>> loadfileasarrayref(const std::string& path) noexcept {
    auto text = quiet_load(path);
    if (!text) return std::nullopt;
    try {
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < text->size()) {
            auto nl = text->find('\n', start);
            // The newline stays with its line: "a\nb" gives "a\n" and "b". An empty file gives an
            // empty vector, which differs from nothing.
            std::size_t end = nl == std::string::npos ? text->size() : nl + 1;
            lines.emplace_back(*text, start, end - start);
            start = end;
        }
        return lines;
    } catch (...) {
        errno = ENOMEM;
        return std::nullopt;
    }
}

bool slurpfile(int out, const std::string& path) noexcept {
    auto text = quiet_load(path);
    if (!text) return false;
    const char* p = text->data();
    std::size_t left = text->size();
    // A write may take only part of the text, so the loop goes on from the first unwritten byte.
    // An empty file writes nothing and returns true.
    while (left > 0) {
        const ssize_t n = ::write(out, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace Orvane::LoadFile
