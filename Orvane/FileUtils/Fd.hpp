// Orvane::FileUtils::Fd: an owned file descriptor, closed when dropped.
//
// The file functions of the library hand out open files as an Fd; callers
// that need the number use get(), or release() to take it over.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace Orvane::FileUtils {

class Fd {
public:
    Fd() noexcept = default;
    explicit Fd(int fd) noexcept : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // Closes quietly, keeping errno.
    ~Fd() { reset(); }

    // The descriptor number, -1 when none.
    int get() const noexcept { return fd_; }
    bool is_open() const noexcept { return fd_ >= 0; }
    explicit operator bool() const noexcept { return fd_ >= 0; }

    // Gives up ownership; returns the number.
    int release() noexcept { return std::exchange(fd_, -1); }

    // Closes the descriptor; returns close(2)'s result (0 when none was open).
    int close() noexcept {
        if (fd_ < 0) return 0;
        return ::close(std::exchange(fd_, -1));
    }

    // Closes the descriptor (errno kept) and takes `fd` instead.
    void reset(int fd = -1) noexcept {
        if (fd_ >= 0) {
            const int saved = errno;
            ::close(fd_);
            errno = saved;
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

}  // namespace Orvane::FileUtils
