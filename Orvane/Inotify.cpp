/*
 * Wraps one inotify descriptor: add() registers paths on it, wait() sleeps until it is readable,
 * and poll() drains it into Event records. Failed calls become exceptions carrying errno, apart
 * from EINTR and an empty queue.
 */
#include "Orvane/Inotify.hpp"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Orvane/Exception.hpp"

namespace Orvane::Inotify {

Inotify::Inotify(bool blocking) : fd_(::inotify_init1(IN_CLOEXEC | (blocking ? 0 : IN_NONBLOCK))) {
    if (!fd_) throw Exception::IO::InotifyError(Exception::Fields{{"error", errno}});
}

int Inotify::add(const std::string& path, std::uint32_t events) {
    const int wd = ::inotify_add_watch(fd_.get(), path.c_str(), events);
    if (wd < 0) throw Exception::IO::InotifyError({{"path", path}, {"error", errno}});
    return wd;
}

bool Inotify::wait(int timeout_ms) const {
    struct pollfd p {fd_.get(), POLLIN, 0};
    const int n = ::poll(&p, 1, timeout_ms);
    if (n < 0) {
        // A signal gives the same false as a timeout, so a caller that must wait the full time has
        // to call again.
        if (errno == EINTR) return false;
        throw Exception::IO::PollError(Exception::Fields{{"error", errno}});
    }
    return n > 0 && (p.revents & POLLIN);
}

std::vector<Event> Inotify::poll() {
    std::vector<Event> events;
    alignas(struct inotify_event) char buf[4096];
    while (true) {
        const ssize_t n = ::read(fd_.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        if (n < 0) throw Exception::IO::InotifyError(Exception::Fields{{"error", errno}});
        if (n == 0) break;
        for (ssize_t off = 0; off < n;) {
            struct inotify_event ev;
            std::memcpy(&ev, buf + off, sizeof ev);
            std::string name;
            // The kernel pads the name with NULs and counts the padding in ev.len: strnlen cuts it
            // off, while the step to the next record needs the full ev.len.
            if (ev.len > 0) name.assign(buf + off + sizeof ev, ::strnlen(buf + off + sizeof ev, ev.len));
            events.push_back({ev.wd, ev.mask, std::move(name)});
            off += static_cast<ssize_t>(sizeof ev + ev.len);
        }
    }
    return events;
}

}  // namespace Orvane::Inotify
