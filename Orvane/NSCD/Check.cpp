/*
 * Answers from one process-wide kept result and tries a connection to the daemon's socket only
 * when that result is absent or too old.
 */
#include "Orvane/NSCD/Check.hpp"

#include <chrono>
#include <optional>
#include <string>

#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Socket/UNIX/Micro.hpp"

namespace Orvane::NSCD::Check {
namespace {

using Clock = std::chrono::steady_clock;

struct Kept {
    bool running = false;
    // Taken from the steady clock, so setting the wall clock does not change the age.
    Clock::time_point when;
};

std::optional<Kept>& kept() {
    static std::optional<Kept> k;
    return k;
}

bool try_connect(const std::string& path) {
    try {
        FileUtils::Fd fd;
        return Socket::UNIX::Micro::connect(fd, path);
    } catch (...) {
        return false;
    }
}

}  // namespace

bool nscd_is_running() {
    ErrnoGuard keep;
    const auto now = Clock::now();
    // A negative answer is kept as long as a positive one.
    if (kept() && now - kept()->when < std::chrono::duration<double>(CACHE_TTL)) return kept()->running;
    const bool running = try_connect(Paths::resolve(NSCD_SOCKET));
    kept() = Kept{running, now};
    return running;
}

void _clear_cache() { kept().reset(); }

}  // namespace Orvane::NSCD::Check
