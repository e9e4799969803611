// Orvane::Inotify: change notification on files, for waits that must wake
// as soon as a file changes (a lock file being released, ...).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Orvane/FileUtils/Fd.hpp"

namespace Orvane::Inotify {

struct Event {
    int wd;
    std::uint32_t mask;
    std::string name;
};

class Inotify {
public:
    // A new notification object (inotify_init1 with IN_CLOEXEC, and
    // IN_NONBLOCK unless `blocking`). Throws Exception::IO::InotifyError.
    explicit Inotify(bool blocking = false);

    // Watches `path` for the IN_* `events`; returns the watch descriptor.
    // Throws Exception::IO::InotifyError (path, error: ENOENT when the path is
    // gone, EACCES when it may not be watched).
    int add(const std::string& path, std::uint32_t events);

    // The descriptor to wait on.
    int fileno() const noexcept { return fd_.get(); }

    // Waits up to `timeout_ms` (negative: without limit) for events; true
    // when some are pending. EINTR counts as none. Throws
    // Exception::IO::PollError on any other poll error.
    bool wait(int timeout_ms) const;

    // The pending events, read without blocking (none when there are none).
    // Throws Exception::IO::InotifyError on a read error.
    std::vector<Event> poll();

private:
    FileUtils::Fd fd_;
};

}  // namespace Orvane::Inotify
