#include "Orvane/Time/HTTP.hpp"

#include <cstdio>

namespace Orvane::Time::HTTP {

namespace {

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string format(std::optional<std::time_t> t, char date_separator) {
    std::time_t when = t ? *t : std::time(nullptr);
    std::tm tm{};
    if (::gmtime_r(&when, &tm) == nullptr) {
        when = 0;
        ::gmtime_r(&when, &tm);
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d%c%s%c%04d %02d:%02d:%02d GMT", kDays[tm.tm_wday], tm.tm_mday,
                  date_separator, kMonths[tm.tm_mon], date_separator, tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return buf;
}

}  // namespace

std::string time2http(std::optional<std::time_t> t) { return format(t, ' '); }

std::string time2cookie(std::optional<std::time_t> t) { return format(t, '-'); }

}  // namespace Orvane::Time::HTTP
