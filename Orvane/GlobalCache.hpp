// Orvane::GlobalCache: answers from the JSON caches that the installation
// prepares, with a fall-back to the real source when a cache is stale.
//
// A cache is the file GLOBAL_CACHE_SUBDIR/<name>.json of the settings
// directory: a map with the sections "data" (key to value), "file" (path to
// contents) and "command" (command line to output). A cache is read once per
// process; its modification time says how fresh its answers are. Cached
// values count only when they are true (Orvane::Value::is_true).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace Orvane {

// What the installation's cached-command component "Orvane::CachedCommand"
// provides: the standard output of a program run with `args` (no shell),
// reused while the program is unchanged (cachedcommand) or for at most
// `max_age` seconds (cachedmcommand); nothing when the program cannot be
// run or fails.
struct CachedCommandInterface {
    std::function<std::optional<std::string>(const std::string& program, const std::vector<std::string>& args)>
        cachedcommand;
    std::function<std::optional<std::string>(double max_age, const std::string& program,
                                             const std::vector<std::string>& args)>
        cachedmcommand;
};

}  // namespace Orvane

namespace Orvane::GlobalCache {

using json = nlohmann::json;

inline constexpr std::string_view GLOBAL_CACHE_SUBDIR = "global_cache";
inline constexpr std::string_view CACHE_FILE_ENDING = ".json";
// Joins a program and its arguments into the cache's command line.
inline constexpr std::string_view COMMAND_SEPARATOR = " ";

// The cached value of `key` when it is true and the cache is newer than
// `time`; else nothing. Never throws (but std::bad_alloc).
std::optional<json> data(std::string_view cache_name, std::string_view key, double time = 0);

// The cached contents of `path` when true and the cache is newer than the
// file (its modification time: `mtime`, else read from the file, 0 when
// missing); else the file's contents (Orvane::LoadFile::loadfile), nothing
// when it cannot be read. Never throws (but std::bad_alloc).
std::optional<std::string> loadfile(std::string_view cache_name, const std::string& path,
                                    std::optional<double> mtime = std::nullopt);

// The cached output of the command line when true and the cache is newer
// than both the program's modification and change times; else the
// cached-command component's output. Throws Exception::ModuleLoadError when
// that component is needed and not installed.
std::optional<std::string> cachedcommand(std::string_view cache_name, const std::string& program,
                                         const std::vector<std::string>& args = {});

// The cached output when true and the cache is less than `max_age` seconds
// old (a maximum age of 0 or less never uses the cache); else the
// cached-command component's output for the same maximum age. Throws as
// cachedcommand.
std::optional<std::string> cachedmcommand(std::string_view cache_name, double max_age, const std::string& program,
                                          const std::vector<std::string>& args = {});

// The cache's modification time (0 when it holds no map or cannot be read).
double get_cache_mtime(std::string_view cache_name);

// Reads the cache (again). A name that is no plain file name, or a cache that
// cannot be opened, caches nothing. Never throws (but std::bad_alloc).
void load_cache(std::string_view cache_name);

// Forgets every cache.
void clearcache();

// Sets the settings directory (a production path) when given; returns it.
std::string default_product_dir(std::optional<std::string> new_dir = std::nullopt);

}  // namespace Orvane::GlobalCache
