#include "Orvane/Sys/Setsid/Fast.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Fd.hpp"

namespace Orvane::Sys::Setsid::Fast {

bool ALREADY_GAVE_UP_TTY = false;

namespace {

void new_session() {
    if (::setsid() >= 0) return;
    const int error = errno;
    // A session leader already has a session of its own.
    if (error == EPERM && ::getsid(0) == ::getpid()) return;
    throw Exception::IO::SetsidError(Exception::Fields{{"error", error}});
}

}  // namespace

int fast_setsid() {
    int gave_up = 0;
    if (!ALREADY_GAVE_UP_TTY) {
        FileUtils::Fd tty(::open(std::string(TTY_DEVICE).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!tty) {
            ALREADY_GAVE_UP_TTY = true;
        } else {
            if (::ioctl(tty.get(), TIOCNOTTY) != 0 && ::getsid(0) != ::getpid()) {
                const int error = errno;
                throw Exception::IO::SetsidError({{"error", error}, {"path", std::string(TTY_DEVICE)}});
            }
            gave_up = 1;
        }
    }
    new_session();
    return gave_up;
}

}  // namespace Orvane::Sys::Setsid::Fast
