#include "platform/Orvane/Kill/Single.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/SafeRun/Object.hpp"

namespace Orvane::Kill::Single {
namespace {

const bool registered = Registry::add({std::string(SafeRun::KILL_MODULE), {}, {},
                                       SafeRun::KillInterface{[](pid_t pid, double grace) {
                                           return safekill_single_pid(pid, grace);
                                       }}});

}  // namespace

int safekill_single_pid(pid_t pid, double grace) noexcept {
    ErrnoGuard keep;
    int status = 0;
    ::kill(pid, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(grace);
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return status;
        if (r < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() >= end) break;
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return status;
}

}  // namespace Orvane::Kill::Single
