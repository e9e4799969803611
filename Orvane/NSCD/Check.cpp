#include "Orvane/NSCD/Check.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/Paths.hpp"

namespace Orvane::NSCD::Check {
namespace {

using Clock = std::chrono::steady_clock;

struct Kept {
    bool running = false;
    Clock::time_point when;
};

std::optional<Kept>& kept() {
    static std::optional<Kept> k;
    return k;
}

bool try_connect(const std::string& path) {
    sockaddr_un addr{};
    if (path.size() >= sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    FileUtils::Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return false;
    return ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

}  // namespace

bool nscd_is_running() {
    ErrnoGuard keep;
    const auto now = Clock::now();
    if (kept() && now - kept()->when < std::chrono::duration<double>(CACHE_TTL)) return kept()->running;
    const bool running = try_connect(Paths::resolve(NSCD_SOCKET));
    kept() = Kept{running, now};
    return running;
}

void _clear_cache() { kept().reset(); }

}  // namespace Orvane::NSCD::Check
