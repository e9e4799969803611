// Orvane::Config::OvConfGuard: reading the server settings, and holding the
// settings file's lock while they are checked, completed and saved.
//
// The settings come from the per-process memory cache (while the settings
// file keeps its modification time), from the JSON cache (trusted only when
// its modification time is exactly one second, in whole seconds, after the
// settings file's), or from the settings file itself. A guard that uses the
// lock (by default: when the effective user is root) keeps the file open and
// locked from the read until release_lock() or its destruction; meanwhile
// the write side (the component "Orvane::Config::OvConfGuard::CORE", an
// OvConfGuardCoreInterface) fills missing settings, checks values, saves and,
// as the lock is released, rewrites the JSON cache.
//
//   Orvane::Config::OvConfGuard guard({.loadovconf = true});
//   auto settings = guard.config_copy();
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/SafeFileLock.hpp"

namespace Orvane::Config {

class OvConfGuard;

// What the settings guard's write side provides. Each member works on the
// guard it is given; save returns whether the file was written.
struct OvConfGuardCoreInterface {
    std::function<void(OvConfGuard&, const std::string& key, const nlohmann::json& value)> set;
    std::function<void(OvConfGuard&)> find_missing_keys;
    std::function<void(OvConfGuard&)> validate_keys;
    std::function<void(OvConfGuard&)> notify_and_save_if_changed;
    std::function<void(OvConfGuard&)> log_missing_values;
    std::function<void(OvConfGuard&)> notify_missing_file;
    std::function<bool(OvConfGuard&)> save;
    std::function<void(OvConfGuard&)> abort;
    std::function<void(OvConfGuard&)> _update_cache;
    std::function<std::string(OvConfGuard&)> _server_locale;
};

// The options of a settings guard.
struct OvConfGuardOptions {
    bool loadovconf = false;          // reading only: a valid cache is enough
    bool no_validate = false;         // skip the write side's checks
    std::optional<bool> use_lock{};   // default: the effective user is root
};

class OvConfGuard {
public:
    using json = nlohmann::json;

    // The component name of the write side.
    static constexpr const char* CORE_MODULE = "Orvane::Config::OvConfGuard::CORE";

    using Options = OvConfGuardOptions;

    // --- process-wide state ------------------------------------------------
    // The settings kept for the process (null: none), and the settings
    // file's modification time when they were kept (0: none).
    static json MEM_CACHE;
    static double MEM_CACHE_ORVANE_CONFIG_MTIME;
    // When set, guards touch no file: a map given here is the settings (any
    // other value: empty settings).
    static std::optional<json> memory_only;
    // True while a guard reads the settings file.
    static bool IN_LOAD;
    // For the write side: set while it sends the missing-file notice.
    static int SENDING_MISSING_FILE_NOTICE;
    // A long-running service: no checks by the write side.
    static bool DAEMON;

    // Reads the settings: with memory_only from there; else the caches (a
    // reading guard with a valid cache is done), else the file; a guard that
    // uses the lock then runs the write side's find_missing_keys,
    // validate_keys and notify_and_save_if_changed (unless no_validate).
    // Throws Exception::Generic when the file exists but cannot be read or a
    // load is already running, Exception::ModuleLoadError when the write side
    // is needed and not installed, and whatever the write side throws.
    explicit OvConfGuard(Options options = {});
    // Releases the lock when this process holds it (never during the
    // process's final teardown). Never throws.
    ~OvConfGuard();
    OvConfGuard(const OvConfGuard&) = delete;
    OvConfGuard& operator=(const OvConfGuard&) = delete;

    // A copy of `data`, else of `cache`, else nothing.
    std::optional<json> config_copy() const;

    // (the settings, true) from the memory cache while the settings file
    // keeps its time, else from a valid JSON cache (which then becomes the
    // memory cache); an invalid cache gives (its map, false), none (nothing,
    // false). Never throws.
    static std::pair<std::optional<json>, bool> get_cache();
    // True when the memory cache holds the settings of the file as it is.
    static bool memory_cache_is_current();
    // Forgets the memory cache.
    static void clearcache();
    // True when `cache_time` is `file_time` plus one second (in whole
    // seconds); a missing time is read from the file system, and a time of
    // 0 is never valid. Never throws.
    static bool _cache_is_valid(std::optional<double> file_time = std::nullopt,
                                std::optional<double> cache_time = std::nullopt);

    // Reads the settings file into `data` (creating a missing one, empty,
    // 0644 and owned by root, when the guard uses the lock) and fills the
    // memory cache when it is empty. Throws as the constructor.
    void load_ovconf_file();

    // When this process made the guard and holds the lock: runs the write
    // side's _update_cache, unlocks and closes the file. Never throws; a
    // failure of the write side is logged.
    void release_lock() noexcept;

    // The write side's methods, forwarded unchanged. Throw
    // Exception::ModuleLoadError when it is not installed.
    void set(const std::string& key, const json& value);
    void find_missing_keys();
    void validate_keys();
    void notify_and_save_if_changed();
    void log_missing_values();
    void notify_missing_file();
    bool save();
    void abort();
    void _update_cache();
    std::string _server_locale();

    // --- the guard's fields (read and changed by the write side) ----------
    Options options;
    std::string path;                  // the settings file
    pid_t pid = 0;                     // the process that made the guard
    bool changed = false;              // the write side changed `data`
    json changes = json::object();     // what it changed
    bool use_lock = false;
    std::optional<json> data{};        // the settings read from the file
    std::optional<json> cache{};       // from get_cache
    bool cache_is_valid = false;
    bool is_missing = false;           // the file did not exist
    bool rw = false;                   // the file was opened for writing
    FileUtils::Fd fh{};                // the open, locked file
    std::optional<SafeFileLock> lock{};
    bool is_locked = false;

private:
    static const OvConfGuardCoreInterface& core();
};

}  // namespace Orvane::Config
