#include "Orvane/IO.hpp"

#include <unistd.h>

#include <cerrno>

#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Exception.hpp"

namespace Orvane::IO {

namespace {

// One read(2) into `out`, retried while interrupted; returns the bytes read.
std::size_t read_some(int fd, std::string& out, std::size_t max) {
    std::size_t old = out.size();
    out.resize(old + max);
    ssize_t n;
    do {
        n = ::read(fd, out.data() + old, max);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        int err = errno;
        out.resize(old);
        throw Exception::IO::FileReadError(Exception::Fields{{"error", err}});
    }
    out.resize(old + static_cast<std::size_t>(n));
    return static_cast<std::size_t>(n);
}

}  // namespace

std::optional<std::string> read_bytes_to_end_of_line(int fd, std::size_t count) {
    ErrnoGuard keep;
    std::string out;
    bool eof = false;
    while (out.size() < count) {
        if (read_some(fd, out, count - out.size()) == 0) {
            eof = true;
            break;
        }
    }
    if (eof && out.empty()) return std::nullopt;
    if (eof || (!out.empty() && out.back() == '\n')) return out;

    const bool seekable = ::lseek(fd, 0, SEEK_CUR) != -1;
    if (!seekable) {
        while (read_some(fd, out, 1) == 1 && out.back() != '\n') {
        }
        return out;
    }
    while (true) {
        std::size_t before = out.size();
        std::size_t n = read_some(fd, out, 4096);
        if (n == 0) break;
        std::size_t nl = out.find('\n', before);
        if (nl != std::string::npos) {
            off_t extra = static_cast<off_t>(out.size() - nl - 1);
            out.resize(nl + 1);
            if (extra > 0) ::lseek(fd, -extra, SEEK_CUR);
            break;
        }
    }
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace Orvane::IO
