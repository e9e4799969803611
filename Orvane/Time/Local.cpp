#include "Orvane/Time/Local.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Paths.hpp"

namespace Orvane::Time::Local {

namespace {

struct Cache {
    std::optional<std::string> offset_text;
    std::optional<long> offset_seconds;
    std::optional<std::string> zone_state;  // link target or mtime of the zone file
    bool has_stamp = false;
    std::time_t stamp_time = 0;
    std::string stamp_delimiter;
    std::string stamp_text;
};

Cache& cache() {
    static Cache c;
    return c;
}

// What identifies the zone file's current content: its link target, else its
// modification time, else "" when it is missing.
std::string zone_state() {
    const std::string path = Paths::resolve(ETC_LOCALTIME);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "";
    if (S_ISLNK(st.st_mode)) {
        char buf[4096];
        ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
        if (n >= 0) return "link:" + std::string(buf, static_cast<std::size_t>(n));
    }
    return "mtime:" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

void check_zone_file() {
    std::string now = zone_state();
    Cache& c = cache();
    if (c.zone_state && *c.zone_state == now) return;
    _clear_caches();
    ::tzset();
    c.zone_state = std::move(now);
}

std::string offset_text(long gmtoff_seconds) {
    long minutes = gmtoff_seconds / 60;
    char sign = minutes < 0 ? '-' : '+';
    long whole = minutes < 0 ? -minutes : minutes;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%c%02ld%02ld", sign, whole / 60, whole % 60);
    return buf;
}

std::tm local_tm(std::time_t t) {
    std::tm tm{};
    if (::localtime_r(&t, &tm) == nullptr) ::gmtime_r(&t, &tm);  // out of range: UTC
    return tm;
}

}  // namespace

void _clear_caches() {
    cache() = Cache{};
}

std::string get_server_offset_as_offset_string(std::optional<std::time_t> t) {
    ErrnoGuard keep;
    if (t) return offset_text(local_tm(*t).tm_gmtoff);
    check_zone_file();
    Cache& c = cache();
    if (!c.offset_text) c.offset_text = offset_text(local_tm(std::time(nullptr)).tm_gmtoff);
    return *c.offset_text;
}

long get_server_offset_in_seconds() {
    ErrnoGuard keep;
    std::string text = get_server_offset_as_offset_string();
    Cache& c = cache();
    if (c.offset_seconds) return *c.offset_seconds;
    long seconds = 0;
    std::string_view s = text;
    bool negative = !s.empty() && s[0] == '-';
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
    bool digits = s.size() >= 4;
    for (std::size_t i = 0; digits && i < 4; ++i) digits = s[i] >= '0' && s[i] <= '9';
    if (digits) {
        long hours = (s[0] - '0') * 10 + (s[1] - '0');
        long minutes = (s[2] - '0') * 10 + (s[3] - '0');
        seconds = hours * 3600 + minutes * 60;
        if (negative) seconds = -seconds;
    }
    c.offset_seconds = seconds;
    return seconds;
}

std::string localtime2timestamp(std::optional<std::time_t> t, std::string_view delimiter) {
    ErrnoGuard keep;
    std::time_t when = t ? *t : std::time(nullptr);
    Cache& c = cache();
    if (c.has_stamp && c.stamp_time == when && c.stamp_delimiter == delimiter) return c.stamp_text;
    std::tm tm = local_tm(when);
    char date[32];
    char clock[32];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::string text;
    text.reserve(40);
    text.append(date).append(delimiter).append(clock).append(" ").append(offset_text(tm.tm_gmtoff));
    c.has_stamp = true;
    c.stamp_time = when;
    c.stamp_delimiter = std::string(delimiter);
    c.stamp_text = text;
    return text;
}

}  // namespace Orvane::Time::Local
