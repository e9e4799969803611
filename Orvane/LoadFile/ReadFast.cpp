#include "Orvane/LoadFile/ReadFast.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Orvane/Exception.hpp"

namespace Orvane::LoadFile::ReadFast {

namespace {

// Reads up to `length` bytes at the end of `buffer`; returns the count.
std::size_t append_read(int fd, std::string& buffer, std::size_t length) {
    const std::size_t start = buffer.size();
    buffer.resize(start + length);
    while (true) {
        const ssize_t n = ::read(fd, buffer.data() + start, length);
        if (n >= 0) {
            buffer.resize(start + static_cast<std::size_t>(n));
            return static_cast<std::size_t>(n);
        }
        if (errno == EINTR) continue;
        const int err = errno;
        buffer.resize(start);
        throw Exception::IO::FileReadError(Exception::Fields{{"error", err}});
    }
}

// True at end of file; else appends what one small read found. A probe on
// the stack: sizing the buffer for a whole chunk would clear that much
// memory after every file that was read to its end already.
bool at_end(int fd, std::string& buffer) {
    char probe[512];
    while (true) {
        const ssize_t n = ::read(fd, probe, sizeof probe);
        if (n > 0) {
            buffer.append(probe, static_cast<std::size_t>(n));
            return false;
        }
        if (n == 0) return true;
        if (errno == EINTR) continue;
        throw Exception::IO::FileReadError(Exception::Fields{{"error", errno}});
    }
}

}  // namespace

std::size_t read_fast(int fd, std::string& buffer, std::size_t length, std::optional<std::size_t> offset) {
    buffer.resize(offset.value_or(0), '\0');
    return append_read(fd, buffer, length);
}

void read_all_fast(int fd, std::string& buffer) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const off_t pos = ::lseek(fd, 0, SEEK_CUR);
        if (pos >= 0 && pos < st.st_size) {
            // One read sized to what is left, and one more to see the end.
            const auto left = static_cast<std::size_t>(st.st_size - pos);
            buffer.reserve(buffer.size() + left + 1);
            std::size_t got = 0;
            while (got < left) {
                const std::size_t n = append_read(fd, buffer, left - got);
                if (n == 0) return;
                got += n;
            }
            if (at_end(fd, buffer)) return;
        }
    }
    while (append_read(fd, buffer, READ_CHUNK) != 0) {
    }
}

}  // namespace Orvane::LoadFile::ReadFast
