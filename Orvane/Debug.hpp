// Orvane::Debug: the procedural logging facade.
//
// Every function forwards to one shared Orvane::Logger made on first use and
// leaves the caller's errno unchanged. log_die and log_panic throw after the
// line is written.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Orvane {
class Logger;
}

namespace Orvane::Debug {

// The debug level (0 = off); read by code that writes debugging output.
extern int level;

void log_warn(std::string_view message);
void log_warn_no_backtrace(std::string_view message);
void log_error(std::string_view message);
void log_info(std::string_view message);
void log_invalid(std::string_view message);
void log_deprecated(std::string_view message);
void log_debug(std::string_view message);
[[noreturn]] void log_panic(std::string_view message);
[[noreturn]] void log_die(std::string_view message);
// log_info of a readable dump of the value, map keys sorted.
void log_dump(const nlohmann::json& value);

// Sets the level when given; returns the level.
int debug_level();
int debug_level(int new_level);

}  // namespace Orvane::Debug
