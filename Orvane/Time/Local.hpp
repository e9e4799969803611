// Orvane::Time::Local: local time stamps with the server's UTC offset.
//
// The offset of "now" is cached, and the cache is dropped whenever the zone
// file (its link target, or its modification time when it is not a link)
// changes. Offsets are shown as sign, two-digit hours and two-digit minutes of
// the whole offset: UTC-03:45 is "-0345", UTC-00:30 is "-0030", UTC is "+0000".
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace Orvane::Time::Local {

// The system's local-time zone file (resolved under the installation root).
inline constexpr std::string_view ETC_LOCALTIME = "/etc/localtime";
// The text between the date and the time of a time stamp.
inline constexpr std::string_view DEFAULT_DELIMITER = " ";

// "YYYY-MM-DD<delimiter>HH:MM:SS +HHMM" for `t` (default now) in local time.
// The last stamp is kept, so a second call for the same second and delimiter
// is not computed again. Never throws (except std::bad_alloc).
std::string localtime2timestamp(std::optional<std::time_t> t = std::nullopt,
                                std::string_view delimiter = DEFAULT_DELIMITER);

// The server's UTC offset at `t` as text ("+0100", "-0530"). Without `t`, the
// offset of now, cached until the zone file changes; a given `t` is computed
// each time and not cached.
std::string get_server_offset_as_offset_string(std::optional<std::time_t> t = std::nullopt);

// The server's UTC offset of now in seconds, negative west of UTC (-19800
// for "-0530"); cached like the offset text.
long get_server_offset_in_seconds();

// Forgets every cached value (offset text, offset seconds, last stamp, the
// zone file's last seen state).
void _clear_caches();

}  // namespace Orvane::Time::Local
