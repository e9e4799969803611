// Orvane::Config::LoadConfig: the generic reader of "name=value" files.
//
// The server settings, the account-owner list, feature lists and
// mailing-list data files are lines of a name, a delimiter and a value. This
// package reads such a file into a map (optionally keeping it open and
// locked for a later rewrite), and offers the helpers of a JSON cache of
// parsed results: its name, its validity test and its writer.
//
// Line grammar: lines end at "\n" or "\r\n" (a file with CRLF line ends
// parses like the same file with LF ends). A comment runs from a match of
// the comment pattern to the end of its line; the default pattern is a '#'
// that is the first non-blank character of a line, so '#' inside a value is
// data. A line is split at the first occurrence of the delimiter; the value
// keeps the rest of the line as written (a later line wins). A line without
// the delimiter is a name without a value.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/SafeFileLock.hpp"

namespace Orvane::Config::LoadConfig {

using json = nlohmann::json;

inline constexpr std::string_view DEFAULT_DELIMITER = "=";
// The default comment pattern (matched by a hand-written scanner).
inline constexpr std::string_view DEFAULT_COMMENT = "^\\s*#";
// The comment option value that turns comment handling off.
inline constexpr std::string_view COMMENTS_OFF = "0E0";
// The text a successful locked load reports.
inline constexpr std::string_view SUCCESS_TEXT = "Loaded";
// Cache directories: root's lie in the settings directory, everybody else's
// in the home directory (the team user's name adds one level).
inline constexpr mode_t CACHE_DIR_MODE = 0700;
inline constexpr std::string_view ROOT_CACHE_SUBDIR = "configs.cache";
inline constexpr std::string_view USER_CACHE_BASE = ".orvane";
inline constexpr std::string_view USER_CACHE_CACHES = "caches";
inline constexpr std::string_view USER_CACHE_SUBDIR = "configs";
// Joins the parts of a cache signature.
inline constexpr std::string_view SIGNATURE_SEPARATOR = "__";

// Set to true once an open has failed (for diagnostics).
extern bool _DEBUG_SAFEFILE;

// How lines become names and values.
struct ParseOptions {
    // Between name and value; unset: DEFAULT_DELIMITER; "": lines are not split.
    std::optional<std::string> delimiter{};
    // A PCRE2 pattern that starts a comment; unset: DEFAULT_COMMENT;
    // COMMENTS_OFF or "": no comments.
    std::optional<std::string> comment{};
    // A PCRE2 pattern; only the lines it matches are parsed ("": all lines).
    std::string regexp_to_preprune{};
    bool allow_undef_values = false;   // keep names without a value (as null)
    bool use_reverse = false;          // value becomes the name and the name the value
    bool use_hash_of_arr_refs = false; // each name maps to the list of its values, in file order
    std::optional<std::size_t> limit{};  // parse at most this many lines
    json skip_keys{};                  // names to drop: a list, or a map whose keys are the names
};

// Parse options plus what loadConfig does with the file.
struct Options : ParseOptions {
    bool keep_locked_open = false;    // keep the file open under its lock
    bool rw = false;                  // open for writing under the lock even when not kept
    bool skip_readable_check = false; // do not tell an unreadable file apart in the log
    bool empty_is_invalid = false;    // for the cache test
};

// The result of loadConfig.
struct Loaded {
    std::optional<json> data{};           // the filled map; nothing on failure
    FileUtils::Fd fh{};                   // keep_locked_open: the open file
    std::optional<SafeFileLock> lock{};   // keep_locked_open: its lock
    std::string message{};                // SUCCESS_TEXT or the error text
    explicit operator bool() const noexcept { return data.has_value(); }
};

// The result of parsing and of the cache test.
struct ParseResult {
    bool ok = false;
    json data = json::object();
    std::string error{};  // ok == false: why
    explicit operator bool() const noexcept { return ok; }
};

// Options with their defaults filled in: the delimiter set, the comment
// pattern set or "" when comments are off. Never throws.
ParseOptions _process_parse_args(const ParseOptions& options);

// Reads `file` into `target` (names already there and not in the file
// stay) or, with a null pointer or a null value, into a new map; returns
// the map (a copy of *target). Failures (an empty or malformed file name, a
// missing or unopenable file, a parse error) are logged and give no data.
// With keep_locked_open the file is opened read-write through
// SafeFile::safeopen and handed back with its lock. `message` holds
// SUCCESS_TEXT or the error text (naming the path and the system error).
// Throws Logger::Died (through Debug::log_die) when `target` holds a value
// that is no map, and the lock's exceptions (SafeFile::safeopen).
Loaded loadConfig(const std::string& file, json* target = nullptr, const Options& options = {});

// Reads all of `fd` and parses it. Never throws on bad text: a read error,
// a bad pattern or a `skip_keys` that is neither list nor map give
// ok == false with the reason.
ParseResult parse_from_filehandle(int fd, const ParseOptions& options = {});
// The same for a text in memory.
ParseResult parse_from_text(std::string_view text, const ParseOptions& options = {});

// What the cache test is given.
struct CacheQuery {
    std::string cache_file{};           // required
    std::string file{};                 // the source, for its modification time
    json* conf_ref = nullptr;           // receives the data when load_into_conf_ref
    bool load_into_conf_ref = false;
    std::optional<double> filesys_mtime{};  // the source's time, when already known
    bool empty_is_invalid = false;
};

// (true, cached map) when the cache file opens, is newer than the source
// and not newer than now (each by _greater_with_same_precision) and holds a
// map (a non-empty one with empty_is_invalid); else (false, reason). With
// load_into_conf_ref the map is also copied into *conf_ref.
// Throws Exception::MissingParameter when cache_file is empty.
ParseResult load_from_cache_if_valid(const CacheQuery& query);

// a > b, in whole seconds when either is a whole number.
bool _greater_with_same_precision(double a, double b) noexcept;

// The cache file of `file` read with `options`, in `cache_dir`: the file's
// path made into a file name, then the short name of a known option
// signature or the hash of the signature.
// Throws Exception::MissingParameter when cache_dir is empty.
std::string get_cache_file(const std::string& cache_dir, const std::string& file, const Options& options = {});

// What write_cache is given.
struct CacheWrite {
    std::string cache_file{};
    std::string cache_dir{};
    std::optional<std::string> homedir{};
    bool is_root = false;
    json data{};
};

// Makes the cache directories (mode CACHE_DIR_MODE; for a caller that is not
// root, also the per-user levels under the home directory) and writes the
// data as JSON, mode 0600, through a temporary file and a rename. Failures
// are logged; a half-made cache file is removed. Returns true when the
// cache was written. A TEAM_USER that is no plain file name writes nothing.
// Never throws (but std::bad_alloc).
bool write_cache(const CacheWrite& request);

// The caller's (home directory, cache directory): for root (no home,
// PRODUCT_CONF_DIR/ROOT_CACHE_SUBDIR); for others Orvane::homedir once
// Orvane::initcp has run, else the home directory from the password
// database, and a cache directory below it (with the team user's
// level when TEAM_USER is set and a plain file name); no cache directory for
// a missing home, a home of "/" or a bad TEAM_USER. Never throws.
std::pair<std::optional<std::string>, std::optional<std::string>> _get_homedir_and_cache_dir();

// Sets the settings directory (when given) and returns it (a production
// path, resolved under the installation root when used).
std::string default_product_dir(std::optional<std::string> new_dir = std::nullopt);

}  // namespace Orvane::Config::LoadConfig
