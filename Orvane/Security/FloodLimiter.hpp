// Orvane::Security::FloodLimiter: counts attempts per subject and tells when
// a subject is flooding.
//
// A counter file holds one line: the time of the latest attempt (seconds
// since the epoch), "=", the number of attempts in the current chain. An
// attempt that follows the previous one by more than the window starts a new
// chain. Each attempt is counted under the file's lock (a file transaction),
// so parallel requests each count once.
//
//   if (FloodLimiter::is_flooding({.path = p, .retries = 6, .window = 3600})) ...
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace Orvane::Security::FloodLimiter {

inline constexpr long long DEFAULT_WINDOW = 3600;
inline constexpr long long DEFAULT_RETRIES = 3;
inline constexpr mode_t COUNTER_PERMISSIONS = 0600;

struct Options {
    std::string path{};
    // Whole numbers of decimal digits (a number or its text); null, 0 or
    // "0" take the default.
    nlohmann::json retries = nullptr;
    nlohmann::json window = nullptr;
};

// Counts one attempt; 1 when the subject is flooding (more than `retries`
// attempts, each within `window` seconds of the previous), else 0.
// Throws Exception::MissingParameter (no path), Exception::InvalidParameter
// (window or retries not digits, or below 1), and the file transaction's
// exceptions when the counter cannot be locked, read or saved.
int is_flooding(const Options& options);

// (time, count) of the counter file, read under its lock; (0, 0) when the
// file does not exist. Throws Exception::IO::FileOpenError (path, error),
// Exception::IO::FileReadError and the lock's exceptions
// (Orvane::SafeFile::safeopen).
std::pair<long long, long long> get_count(const std::string& path);

// Writes "time=count" to the counter file under its lock. Throws
// Exception::IO::FileOpenError (path, error), Exception::IO::FileWriteError
// and the lock's exceptions.
void set_count(const std::string& path, long long time, long long count);

// The current time in seconds; set_time replaces the clock (unset: the
// system clock).
std::time_t _time();
void set_time(std::function<std::time_t()> clock);

}  // namespace Orvane::Security::FloodLimiter
