// Orvane::TimeHiRes: the real-time clock with sub-second precision, and a
// fractional sleep. The caller's errno is unchanged unless a call throws.
#pragma once

#include <cstdint>

namespace Orvane::TimeHiRes {

struct ClockTime {
    std::int64_t seconds;
    std::int64_t nanoseconds;
};

struct TimeOfDay {
    std::int64_t seconds;
    std::int64_t microseconds;
};

// The real-time clock. Throws Orvane::Exception::Generic (field "error")
// when the clock cannot be read.
ClockTime clock_gettime();

// Seconds since the epoch with the fraction (seconds + nanoseconds / 1e9).
// Throws as clock_gettime.
double time();

// The time of day in seconds and microseconds. Throws as clock_gettime.
TimeOfDay gettimeofday();

// Waits `seconds` (may be fractional) and returns `seconds`, also when a
// signal cuts the wait short. Throws Orvane::Exception::Generic naming the
// seconds and the error for a negative, infinite or NaN time or any failure
// of the wait other than an interruption.
double sleep(double seconds);

}  // namespace Orvane::TimeHiRes
