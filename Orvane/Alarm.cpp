#include "Orvane/Alarm.hpp"

#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "Orvane/Debug.hpp"
#include "Orvane/Destruct.hpp"
#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Value.hpp"

namespace Orvane {

namespace {

double timer_seconds(const struct itimerval& t) {
    return static_cast<double>(t.it_value.tv_sec) + static_cast<double>(t.it_value.tv_usec) / 1e6;
}

// Sets the real-time timer to `seconds`; returns what was left of the old.
double set_timer(double seconds) {
    struct itimerval value {}, old {};
    double whole = std::floor(seconds);
    value.it_value.tv_sec = static_cast<time_t>(whole);
    value.it_value.tv_usec = static_cast<suseconds_t>((seconds - whole) * 1e6);
    if (seconds > 0 && value.it_value.tv_sec == 0 && value.it_value.tv_usec == 0) value.it_value.tv_usec = 1;
    ::setitimer(ITIMER_REAL, &value, &old);
    return timer_seconds(old);
}

// Whole seconds as alarm(2) reports them: rounded to the nearest, and at
// least 1 for any time left.
double whole_seconds(double seconds) {
    if (!(seconds > 0)) return 0;
    double whole = std::floor(seconds);
    if (seconds - whole >= 0.5 || whole == 0) whole += 1;
    return whole;
}

void check_seconds(double seconds) {
    // setitimer takes at most about 68 years on this platform; beyond a
    // hundred million seconds is a mistake, not a time-out.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 1e8)
        throw Exception::InvalidParameter(
            "The alarm time “[_1]” is not a number of seconds between 0 and 100000000.",
            {Value::number_text(seconds)});
}

}  // namespace

Alarm::Alarm(double seconds, Handler handler) : pid_(::getpid()), creation_time_(std::time(nullptr)) {
    ErrnoGuard keep;
    check_seconds(seconds);
    if (handler != nullptr) {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        if (::sigaction(SIGALRM, &action, &previous_action_) != 0)
            throw Exception::IO::SignalError({{"error", errno}, {"signal", "ALRM"}});
        handler_installed_ = true;
    }
    previous_left_ = whole_seconds(set(seconds));
}

double Alarm::set(double seconds) {
    ErrnoGuard keep;
    check_seconds(seconds);
    length_ = seconds;
    start_ = std::time(nullptr);
    return set_timer(seconds);
}

double Alarm::get_remaining() const noexcept {
    return length_ - static_cast<double>(std::time(nullptr) - start_);
}

unsigned Alarm::restore_seconds(double left_at_creation, double elapsed) noexcept {
    if (!(left_at_creation > 0)) return 0;
    double left = std::floor(left_at_creation - elapsed);
    if (!(left >= 1)) return 1;
    if (left > 1e8) return 100000000u;
    return static_cast<unsigned>(left);
}

Alarm::~Alarm() {
    if (::getpid() != pid_ || Destruct::in_dangerous_global_destruction()) return;
    ErrnoGuard keep;
    set_timer(0);
    if (handler_installed_ && ::sigaction(SIGALRM, &previous_action_, nullptr) != 0) {
        try {
            Debug::log_warn("The previous handling of the alarm signal could not be restored.");
        } catch (...) {
        }
    }
    unsigned left = restore_seconds(previous_left_, static_cast<double>(std::time(nullptr) - creation_time_));
    if (left > 0) set_timer(left);
}

}  // namespace Orvane
