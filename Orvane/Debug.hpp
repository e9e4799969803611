// Orvane::Debug: the procedural logging facade.
//
// Every function forwards to one shared Orvane::Logger, made with no options
// on first use, and leaves the caller's errno unchanged. log_die and
// log_panic throw Orvane::Logger::Died after the line is written; the others
// never throw.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Orvane {
class Logger;
}

namespace Orvane::Debug {

// The debug level (0 = off); read by code that writes debugging output.
extern int level;

// A marker file of the installation: its size is the hooks' debug value.
inline constexpr std::string_view HOOKS_DEBUG_FILE = "/var/orvane/hooks_debug";

// The shared logger, made on first use.
std::shared_ptr<Logger> logger();
// Makes `replacement` the shared logger (nullptr: make a new one on next use);
// returns it.
std::shared_ptr<Logger> logger(std::shared_ptr<Logger> replacement);

void log_warn(std::string_view message);
// log_warn without a stack trace, whatever the backtrace settings.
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

// The size in bytes of HOOKS_DEBUG_FILE (0 when missing), read once per process.
std::size_t debug_hooks_value();

}  // namespace Orvane::Debug
