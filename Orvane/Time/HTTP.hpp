// Orvane::Time::HTTP: dates for HTTP headers and cookies, always in UTC and
// with English day and month names whatever the process locale.
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace Orvane::Time::HTTP {

// The IMF-fixdate of RFC 7231 for `t` (default now):
// time2http(784111777) is "Sun, 06 Nov 1994 08:49:37 GMT".
std::string time2http(std::optional<std::time_t> t = std::nullopt);

// The cookie expiry date for `t` (default now):
// time2cookie(784111777) is "Sun, 06-Nov-1994 08:49:37 GMT".
std::string time2cookie(std::optional<std::time_t> t = std::nullopt);

}  // namespace Orvane::Time::HTTP
