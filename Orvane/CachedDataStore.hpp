// Orvane::CachedDataStore: a map or list kept in a YAML data file, with two
// caches in front of it.
//
// Beside the data file ("x.yaml") lies its cache file ("x.cache"), the same
// data written with the privileged channel's codec; the process also keeps a
// memory cache keyed by the data file's path. A cache counts only for the
// data file as it is: the memory cache while the file keeps its inode, size
// and modification time (compared to the nanosecond); the cache file while
// its time is the data file's own (every writer of a cache file gives it the
// data file's modification time, so a data file changed or put back since
// shows), it is not in the future, and the data file's inode, size and time
// are the same before and after the cache is read.
//
// Writers load with the lock (Orvane::SafeFile) and keep the data file open
// and locked until save(), abort() or the store's destruction; readers
// without the lock go by the caches' rules above. Permissions and times are
// only ever changed through descriptors opened without following links.
//
//   auto store = Orvane::CachedDataStore::loaddatastore(path, true);
//   store->data()["list"].push_back("x");
//   store->save();
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/SafeFileLock.hpp"

namespace Orvane {

// How a store is loaded.
struct CachedDataStoreLoadOptions {
    bool enable_memory_cache = true;
    bool cache_file = true;
    std::optional<mode_t> mode{};  // wanted permissions (masked to 0777)
    bool donotlock = false;        // never take the lock
};

// What a save is given, and what it reports back.
struct CachedDataStoreSaveOptions {
    std::optional<nlohmann::json> data{};   // required
    FileUtils::Fd* fh = nullptr;            // the open data file, closed after saving
    SafeFileLock* safefile_lock = nullptr;  // its lock, released after saving
    bool cache_file = true;
    bool enable_memory_cache = true;
    std::optional<mode_t> mode{};
    // Set by the save: the new data file's identity.
    ino_t inode = 0;
    std::int64_t size = 0;
    struct timespec mtime {};
};

// One entry of the memory cache.
struct CachedDataStoreMemoryEntry {
    nlohmann::json cache;
    ino_t inode = 0;
    struct timespec mtime {};
    std::int64_t size = 0;
};

class CachedDataStore {
public:
    using json = nlohmann::json;

    // The memory cache is cleaned up (to half of this) once it holds this many.
    static constexpr std::size_t MAX_CACHE_ELEMENTS = 32769;
    // Only data files smaller than this are kept in the memory cache.
    static constexpr std::int64_t MEMORY_CACHE_FILE_SIZE_LIMIT = 1 << 20;
    static constexpr std::string_view DATA_ENDING = ".yaml";
    static constexpr std::string_view CACHE_ENDING = ".cache";
    static constexpr mode_t DEFAULT_MODE = 0644;

    // The last failure to serialize a cache, if any.
    static inline std::optional<std::string> LAST_WRITE_CACHE_SERIALIZATION_ERROR;

    using LoadOptions = CachedDataStoreLoadOptions;
    using SaveOptions = CachedDataStoreSaveOptions;
    using MemoryEntry = CachedDataStoreMemoryEntry;

    // Loads the data file at `path`, with its lock when `lock` (and not
    // donotlock): then a missing file is created (mode, else 0644) and, when
    // the effective user may write it, the store keeps it open and locked.
    // The data is copied into *fill (a map into a map, a list into a list).
    // Nothing for an empty path, or a missing file without the lock.
    // Failures are logged; they give a store without data. Never throws
    // (but std::bad_alloc and the lock's exceptions).
    static std::optional<CachedDataStore> loaddatastore(const std::string& path, bool lock, json* fill = nullptr,
                                                        const LoadOptions& options = {});

    // The data of the file, loaded without the lock (null when there is none).
    static json load_ref(const std::string& path, json* fill = nullptr, const LoadOptions& options = {});

    // A top-level copy of the data: a list when `want_list`, else a map; an
    // empty one when the data is missing or of the other kind.
    static json fetch_ref(const std::string& path, bool want_list = false);

    // Writes options.data as YAML to `path` (through a temporary file and a
    // rename; permissions: options.mode, else those of the open file, else of
    // the existing file, else DEFAULT_MODE; run as root, the old file's owner
    // is kept), then the cache file and the memory cache, then closes (and
    // unlocks) the given file. Without data nothing is written and the file
    // is closed and unlocked. Returns true when the data was written and the
    // file closed (and unlocked) well.
    // Throws Exception::InvalidParameter when the permissions must come from
    // a given file that is not open.
    static bool savedatastore(const std::string& path, SaveOptions& options);
    static bool store_ref(const std::string& path, json data, SaveOptions options = {});

    // 1 when the file parses as YAML into a map or list, else 0.
    // Throws Exception::IO::FileOpenError (path, error) when it cannot be opened.
    static int verify(const std::string& path);

    // The memory cache; empty it; drop one path.
    static const std::map<std::string, MemoryEntry>& get_cache();
    static void clear_cache();
    static void clear_one_cache(const std::string& path);

    // A new map or list with the same top-level entries; other values as they are.
    static json top_level_clone(const json& data);

    // The cache file of a data file: DATA_ENDING replaced by CACHE_ENDING
    // (appended when the path does not end with DATA_ENDING).
    static std::string cache_file_of(const std::string& path);

    CachedDataStore(CachedDataStore&&) noexcept;
    CachedDataStore& operator=(CachedDataStore&&) noexcept;
    CachedDataStore(const CachedDataStore&) = delete;
    CachedDataStore& operator=(const CachedDataStore&) = delete;
    // A store still locked is unlocked (in the process that locked it). Never throws.
    ~CachedDataStore();

    const std::string& file() const noexcept { return file_; }
    // The open data file's descriptor (-1 when not kept open).
    int fh() const noexcept { return fh_.get(); }
    const struct timespec& mtime() const noexcept { return mtime_; }
    std::int64_t size() const noexcept { return size_; }
    ino_t inode() const noexcept { return inode_; }
    bool is_locked() const noexcept { return lock_.has_value(); }

    // The data (null when there is none).
    json& data() noexcept { return data_; }
    const json& data() const noexcept { return data_; }
    // Replaces the data; returns true.
    bool data(json new_data);
    void clear_data();

    // savedatastore of the store's own path with its data, file and lock.
    bool save(const LoadOptions& options = {});
    // Closes and unlocks a locked store without saving; false when not locked.
    bool abort();
    bool unlockdatastore() { return abort(); }

private:
    CachedDataStore() = default;

    std::string file_;
    ino_t inode_ = 0;
    std::int64_t size_ = 0;
    struct timespec mtime_ {};
    json data_;
    FileUtils::Fd fh_;
    std::optional<SafeFileLock> lock_;
    pid_t pid_ = 0;
    std::optional<mode_t> mode_;
};

}  // namespace Orvane
