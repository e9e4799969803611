#include "Orvane/IO/Flush.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <cmath>

#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::IO::Flush {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `fd` is writable, for at most `timeout` seconds in all.
void wait_writable(int fd, double timeout, std::size_t left) {
    // Beyond 30 years the limit is as good as none (and the sum cannot overflow).
    const double limit = std::min(timeout, 1e9);
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));
    while (true) {
        const auto now = Clock::now();
        long long ms = 0;
        if (now < deadline) {
            // Rounded up, so that the wait does not end before the deadline.
            auto left_us = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
            ms = std::min<long long>((left_us + 999) / 1000, 1LL << 30);
        }
        struct pollfd p {fd, POLLOUT, 0};
        int n = ::poll(&p, 1, static_cast<int>(ms));
        if (n > 0) return;  // writable, or an error the next write reports
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Exception::IO::PollError(Exception::Fields{{"error", errno}});
        if (Clock::now() >= deadline)
            throw Exception::Timeout(Exception::Fields{{"timeout", timeout}, {"length", left}});
    }
}

}  // namespace

void write_all(int fd, double timeout, std::string_view buffer) {
    ErrnoGuard keep;
    if (!std::isfinite(timeout) || timeout < 0)
        throw Exception::InvalidParameter("The time-out “[_1]” is not a number of seconds.",
                                          {Value::number_text(timeout)});
    std::size_t offset = 0;
    while (offset < buffer.size()) {
        ssize_t n = ::write(fd, buffer.data() + offset, buffer.size() - offset);
        if (n > 0) {
            offset += static_cast<std::size_t>(n);
            continue;
        }
        int err = n == 0 ? EIO : errno;
        if (err == EINTR) continue;
        if (err == EAGAIN || err == EWOULDBLOCK) {
            wait_writable(fd, timeout, buffer.size() - offset);
            continue;
        }
        throw Exception::IO::FileWriteError(Exception::Fields{{"error", err}, {"length", buffer.size() - offset}});
    }
}

}  // namespace Orvane::IO::Flush
