// Orvane::Alarm: a process alarm (SIGALRM) for the length of a scope.
//
//   {
//       Alarm alarm(5, on_timeout);   // on_timeout must be async-signal-safe
//       ...                           // work that must end within 5 seconds
//   }                                 // the previous alarm is back
//
// The guard remembers the alarm that was pending when it was made and the
// previous handling of SIGALRM. When it is destroyed, it clears its alarm,
// puts the previous handling back, and sets the previous alarm again to
// whatever time it had left: the whole seconds of (left at creation, in whole
// seconds as alarm(2) reports them, - whole seconds since creation), at
// least 1 second. Nothing is done in a forked child or
// during the process's final teardown. Destruction never throws.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <ctime>

namespace Orvane {

class Alarm {
public:
    using Handler = void (*)(int);

    // Installs `handler` for SIGALRM when given (it stays as it is
    // otherwise) and sets an alarm of `seconds` (0: none; fractions are
    // kept). Throws Orvane::Exception::IO::SignalError when the handling
    // cannot be changed, InvalidParameter for a negative or non-finite time.
    explicit Alarm(double seconds = 0, Handler handler = nullptr);
    Alarm(const Alarm&) = delete;
    Alarm& operator=(const Alarm&) = delete;
    ~Alarm();

    // Sets the alarm anew to `seconds` (0 clears it). Returns the seconds that
    // were left of the alarm pending before the call (0 when none). Throws
    // InvalidParameter for a negative or non-finite time.
    double set(double seconds);

    // The length of the alarm last set.
    double get_length() const noexcept { return length_; }
    // The length minus the whole seconds elapsed since it was set.
    double get_remaining() const noexcept;

    // The seconds the previous alarm gets back at destruction: the whole part
    // of (left_at_creation - elapsed), or 1 when that is 0 or less; 0 when no
    // alarm was pending (left_at_creation 0).
    static unsigned restore_seconds(double left_at_creation, double elapsed) noexcept;

private:
    pid_t pid_;
    double length_ = 0;
    std::time_t start_ = 0;
    std::time_t creation_time_ = 0;
    double previous_left_ = 0;
    struct sigaction previous_action_ {};
    bool handler_installed_ = false;
};

}  // namespace Orvane
