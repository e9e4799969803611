#include "Orvane/TimeHiRes.hpp"

#include <poll.h>
#include <sys/time.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::TimeHiRes {

namespace {

[[noreturn]] void fail(std::string what, int err) {
    throw Exception::Error::raw<Exception::Generic>(what + ": " + std::strerror(err), {{"error", err}});
}

}  // namespace

ClockTime clock_gettime() {
    ErrnoGuard keep;
    struct timespec ts {};
    if (::clock_gettime(CLOCK_REALTIME, &ts) != 0) fail("The system clock could not be read", errno);
    return {static_cast<std::int64_t>(ts.tv_sec), static_cast<std::int64_t>(ts.tv_nsec)};
}

double time() {
    ClockTime t = clock_gettime();
    return static_cast<double>(t.seconds) + static_cast<double>(t.nanoseconds) / 1e9;
}

TimeOfDay gettimeofday() {
    ErrnoGuard keep;
    struct timeval tv {};
    if (::gettimeofday(&tv, nullptr) != 0) fail("The time of day could not be read", errno);
    return {static_cast<std::int64_t>(tv.tv_sec), static_cast<std::int64_t>(tv.tv_usec)};
}

double sleep(double seconds) {
    ErrnoGuard keep;
    const std::string what = "Failed to sleep for " + Value::number_text(seconds) + " seconds";
    // Beyond ~31 years the wait is as good as forever; refuse rather than overflow.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 1e9) fail(what, EINVAL);
    struct timespec ts {};
    double whole = std::floor(seconds);
    ts.tv_sec = static_cast<time_t>(whole);
    ts.tv_nsec = static_cast<long>((seconds - whole) * 1e9);
    if (ts.tv_nsec > 999999999) ts.tv_nsec = 999999999;
    if (::ppoll(nullptr, 0, &ts, nullptr) < 0 && errno != EINTR) fail(what, errno);
    return seconds;
}

}  // namespace Orvane::TimeHiRes
