/*
 * Loads and saves YAML data files behind two caches, a map in memory and a serialized file beside
 * the data file. A cached copy counts only while its recorded time equals the data file's, and for
 * memory the size and inode too. An unlocked load tries memory, then the cache file, then the
 * YAML; a locked one skips memory, and if the file is writable the object keeps descriptor and
 * lock until save(), abort() or its destructor. Saving replaces the data file first, then renews
 * or drops the caches, and gives up the lock last.
 */
#include "Orvane/CachedDataStore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "Orvane/AdminBin/Serializer.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Open.hpp"
#include "Orvane/FileUtils/Write.hpp"
#include "Orvane/LoadFile/ReadFast.hpp"
#include "Orvane/SafeFile.hpp"
#include "Orvane/TimeHiRes.hpp"
#include "Orvane/YAML.hpp"

namespace Orvane {

using json = nlohmann::json;

namespace {

// One per process. insertions counts what remember() has stored since the last cleanup,
// replacements included, so it isn't the number of entries.
struct MemoryCache {
    std::map<std::string, CachedDataStore::MemoryEntry> entries;
    std::size_t insertions = 0;
};

MemoryCache& memory() {
    static MemoryCache m;
    return m;
}

std::int64_t ns_of(const struct timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

bool same_time(const struct timespec& a, const struct timespec& b) { return ns_of(a) == ns_of(b); }

std::int64_t now_ns() {
    const auto t = TimeHiRes::clock_gettime();
    return t.seconds * 1000000000 + t.nanoseconds;
}

bool is_data(const json& v) { return v.is_object() || v.is_array(); }

std::string dir_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool may_change_mode(const struct stat& st) { return ::geteuid() == 0 || ::geteuid() == st.st_uid; }

// Gives the file at `path` the permissions `mode`, through a descriptor that
// does not follow a link, and only while the path still names `expected`.
void set_mode(const std::string& path, mode_t mode, ino_t expected) {
    // O_NONBLOCK keeps the open from hanging if the path has become a FIFO. The checks below use
    // the descriptor, not the path, so that the file compared is the one changed.
    FileUtils::Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || st.st_ino != expected || !S_ISREG(st.st_mode)) {
        Debug::log_warn("The permissions of “" + path + "” were not changed: it is no longer the file that was read.");
        return;
    }
    if ((st.st_mode & 0777) != mode && ::fchmod(fd.get(), mode) != 0)
        Debug::log_warn("The permissions of “" + path + "” could not be changed: " + std::strerror(errno));
}

bool dir_owned_by_euid(const std::string& file) {
    struct stat st {};
    return ::stat(dir_of(file).c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

// The kind of value already in fill says what the caller expects, so it must hold an object or
// array beforehand. On a mismatch fill is left as it was and the load still goes on.
void copy_into(json* fill, const json& data, const std::string& path) {
    if (!fill || data.is_null()) return;
    if ((fill->is_object() && data.is_object()) || (fill->is_array() && data.is_array())) {
        *fill = data;
        return;
    }
    Debug::log_warn("The data of “" + path + "” is not of the kind the caller asked to fill.");
}

void cleanup_if_due() {
    MemoryCache& m = memory();
    if (m.insertions <= CachedDataStore::MAX_CACHE_ELEMENTS || m.entries.size() < CachedDataStore::MAX_CACHE_ELEMENTS)
        return;
    std::vector<std::pair<std::int64_t, std::string>> by_time;
    by_time.reserve(m.entries.size());
    for (const auto& [path, e] : m.entries) by_time.emplace_back(ns_of(e.mtime), path);
    std::sort(by_time.begin(), by_time.end());
    const std::size_t keep = CachedDataStore::MAX_CACHE_ELEMENTS / 2;
    // Entries whose data files have the oldest modification times go first, however recently they
    // were used. With a limit of 10 and 12 entries, keep is 5, i runs from 0 to 6 and seven go.
    for (std::size_t i = 0; i + keep < by_time.size(); ++i) m.entries.erase(by_time[i].second);
    m.insertions = 0;
}

void remember(const std::string& path, const json& data, const struct stat& st) {
    if (st.st_size >= CachedDataStore::MEMORY_CACHE_FILE_SIZE_LIMIT) {
        memory().entries.erase(path);
        return;
    }
    // Cleaning up before the insertion keeps the new entry, which may have the oldest time, from
    // being thrown out at once.
    cleanup_if_due();
    memory().entries[path] = {data, st.st_ino, st.st_mtim, static_cast<std::int64_t>(st.st_size)};
    ++memory().insertions;
}

// The cache file's data, when it was made from the data file as it is.
std::optional<json> read_cache_file(const std::string& path, const struct stat& data_st) {
    const std::string cache = CachedDataStore::cache_file_of(path);
    FileUtils::Fd fd(::open(cache.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        if (errno != ENOENT) Debug::log_warn("The cache file “" + cache + "” could not be opened: " + std::strerror(errno));
        return std::nullopt;
    }
    struct stat cst {};
    if (::fstat(fd.get(), &cst) != 0 || !S_ISREG(cst.st_mode)) return std::nullopt;
    if (data_st.st_size <= 0 || ns_of(data_st.st_mtim) <= 0) return std::nullopt;
    // Every cache file is given its data file's time, so any other time means
    // the data file changed since (an older file put back included).
    if (ns_of(cst.st_mtim) != ns_of(data_st.st_mtim) || ns_of(cst.st_mtim) > now_ns()) return std::nullopt;
    json data;
    try {
        data = AdminBin::Serializer::LoadFile(fd.get(), 0, cache);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The data file is looked at again after reading: if it was replaced or changed in the
    // meantime, the cached data belongs to the older state and is not used.
    struct stat again {};
    if (::stat(path.c_str(), &again) != 0 || again.st_ino != data_st.st_ino || again.st_size != data_st.st_size ||
        !same_time(again.st_mtim, data_st.st_mtim) || !is_data(data))
        return std::nullopt;
    return data;
}

// Writes the cache file with `perms` and the data file's modification time
// `when`. Returns true when it was written.
bool write_cache_file(const std::string& path, const json& data, mode_t perms, const struct timespec& when) {
    const std::string cache = CachedDataStore::cache_file_of(path);
    std::string text;
    try {
        text = AdminBin::Serializer::Dump(data);
    } catch (const std::exception& e) {
        CachedDataStore::LAST_WRITE_CACHE_SERIALIZATION_ERROR = Exception::get_string(e);
        return false;
    }
    FileUtils::Write::Options o;
    o.permissions = perms;
    // read_cache_file() accepts only a cache with the data file's exact time, so without this
    // stamp the fresh file would be turned away when loading.
    o.before_installation = [when](int fd) {
        const struct timespec both[2] = {when, when};
        if (::futimens(fd, both) != 0) throw Exception::IO::UtimeError(Exception::Fields{{"error", errno}});
    };
    try {
        FileUtils::Write::overwrite(cache, text, o);
    } catch (const std::exception& e) {
        Debug::log_warn("The cache file “" + cache + "” could not be written: " + Exception::get_string(e));
        return false;
    }
    return true;
}

void remove_cache_file(const std::string& path) {
    ErrnoGuard keep;
    ::unlink(CachedDataStore::cache_file_of(path).c_str());
}

// The YAML data of the rest of `fd` (null when it holds no map or list); the
// descriptor is rewound.
json read_yaml(int fd, const std::string& path) {
    std::string text;
    json data;
    try {
        LoadFile::ReadFast::read_all_fast(fd, text);
        data = YAML::Load(text);
    } catch (const std::exception& e) {
        Debug::log_warn("The data file “" + path + "” could not be read: " + Exception::get_string(e));
        data = nullptr;
    }
    ::lseek(fd, 0, SEEK_SET);
    // YAML that is a lone scalar, such as 42, is not usable data and becomes null, as text that
    // fails to parse does.
    return is_data(data) ? data : json();
}

}  // namespace

std::string CachedDataStore::cache_file_of(const std::string& path) {
    if (path.size() > DATA_ENDING.size() && path.ends_with(DATA_ENDING))
        return path.substr(0, path.size() - DATA_ENDING.size()) + std::string(CACHE_ENDING);
    return path + std::string(CACHE_ENDING);
}

CachedDataStore::CachedDataStore(CachedDataStore&& o) noexcept
    : file_(std::move(o.file_)),
      inode_(o.inode_),
      size_(o.size_),
      mtime_(o.mtime_),
      data_(std::move(o.data_)),
      fh_(std::move(o.fh_)),
      lock_(std::move(o.lock_)),
      pid_(o.pid_),
      mode_(o.mode_) {
    // Moving from an optional leaves it engaged, so without this the destructor of o would close a
    // lock it no longer owns.
    o.lock_.reset();
}

CachedDataStore& CachedDataStore::operator=(CachedDataStore&& o) noexcept {
    if (this != &o) {
        // This is the member abort(), not the one that ends the process: the lock held so far is
        // released before its handle is overwritten.
        abort();
        file_ = std::move(o.file_);
        inode_ = o.inode_;
        size_ = o.size_;
        mtime_ = o.mtime_;
        data_ = std::move(o.data_);
        fh_ = std::move(o.fh_);
        lock_ = std::move(o.lock_);
        o.lock_.reset();
        pid_ = o.pid_;
        mode_ = o.mode_;
    }
    return *this;
}

CachedDataStore::~CachedDataStore() {
    // After a fork the child has a copy of this object; the pid check keeps it from releasing the
    // parent's lock. An exception must not leave a destructor, so failures are swallowed.
    if (lock_ && pid_ == ::getpid()) {
        try {
            SafeFile::safeclose(fh_, &*lock_);
        } catch (...) {
        }
    }
}

// Gives nullopt only for an empty path or, without a lock, a missing file. A file that can't be
// opened or parsed still gives a store, with null data, so callers must look at the data too.
std::optional<CachedDataStore> CachedDataStore::loaddatastore(const std::string& path, bool lock, json* fill,
                                                              const LoadOptions& options) {
    if (path.empty()) {
        Debug::log_warn("loaddatastore needs the path of a data file.");
        return std::nullopt;
    }
    const bool want_lock = lock && !options.donotlock;
    const std::optional<mode_t> mode = options.mode ? std::optional<mode_t>(*options.mode & 0777) : std::nullopt;

    CachedDataStore store;
    store.file_ = path;
    store.pid_ = ::getpid();
    store.mode_ = mode;
    // Last steps when a cache answers. Changing the mode doesn't touch the modification time, so
    // the inode, size and time recorded here still fit the file afterwards.
    auto finish_from = [&](const json& data, const struct stat& st) {
        store.inode_ = st.st_ino;
        store.size_ = st.st_size;
        store.mtime_ = st.st_mtim;
        store.data_ = data;
        copy_into(fill, data, path);
        if (mode && (st.st_mode & 0777) != *mode && may_change_mode(st)) set_mode(path, *mode, st.st_ino);
    };

    struct stat st {};
    bool exists = ::stat(path.c_str(), &st) == 0;
    if (!want_lock) {
        if (!exists) return std::nullopt;
        auto& entries = memory().entries;
        if (auto it = entries.find(path); options.enable_memory_cache && it != entries.end() &&
                                           same_time(it->second.mtime, st.st_mtim) && it->second.size == st.st_size &&
                                           it->second.inode == st.st_ino) {
            finish_from(it->second.cache, st);
            return store;
        }
        if (options.cache_file) {
            if (auto cached = read_cache_file(path, st)) {
                finish_from(*cached, st);
                if (options.enable_memory_cache) remember(path, *cached, st);
                return store;
            }
        }
    }

    // Read the file itself (creating it when a locked load finds none).
    const mode_t new_mode = mode.value_or(DEFAULT_MODE);
    bool created = false;
    if (!exists) {
        // Reached only when a lock is wanted. With O_EXCL an existing file is never taken over;
        // EEXIST says that another process made it since the stat, which serves as well. This
        // descriptor only creates the file, which is opened again below with the lock.
        FileUtils::Fd made(
            FileUtils::Open::sysopen_with_real_perms(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, new_mode));
        if (made) {
            created = true;
        } else if (errno != EEXIST) {
            Debug::log_warn("The data file “" + path + "” could not be created as uid " + std::to_string(::geteuid()) +
                            ": " + std::strerror(errno));
        }
    }

    FileUtils::Fd fd;
    std::optional<SafeFileLock> held;
    bool writable = false;
    if (!want_lock) {
        fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (!fd) Debug::log_warn("The data file “" + path + "” could not be opened: " + std::strerror(errno));
    } else {
        // AT_EACCESS asks for the effective user, not the real one. A file that can't be written
        // is still locked, but only while it is read.
        writable = ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
        held = SafeFile::safeopen(fd, writable ? "+<" : "<", path);
        if (!held) {
            Debug::log_warn("The data file “" + path + "” could not be locked: " + std::strerror(errno));
            writable = false;
        }
    }

    if (!fd) return store;
    // st is taken again from the descriptor, as the file may have been created or replaced since
    // the first stat; identity and data must come from the same file.
    if (::fstat(fd.get(), &st) != 0) return store;
    const mode_t cache_perms = (st.st_mode & 0777) ? (st.st_mode & 0777) : 0600;
    if (!created && mode && (st.st_mode & 0777) != *mode && may_change_mode(st)) set_mode(path, *mode, st.st_ino);

    bool from_cache = false;
    json data;
    if (options.cache_file) {
        if (auto cached = read_cache_file(path, st)) {
            data = std::move(*cached);
            from_cache = true;
        }
    }
    if (!from_cache) data = read_yaml(fd.get(), path);

    store.inode_ = st.st_ino;
    store.size_ = st.st_size;
    store.mtime_ = st.st_mtim;
    store.data_ = data;
    copy_into(fill, data, path);

    // A writable locked load ends here with the lock handed to the store. No cache is written,
    // since save() may soon change the data and deals with the caches itself.
    if (held && writable) {
        store.fh_ = std::move(fd);
        store.lock_ = std::move(held);
        return store;
    }
    const std::string cache = cache_file_of(path);
    // Only data just parsed from YAML is worth writing out. The cache must be absent or writable
    // and its directory owned by the effective user, so root leaves no cache files in other users'
    // directories.
    if (options.cache_file && !data.is_null() && ns_of(st.st_mtim) > 0 && !from_cache &&
        (::access(cache.c_str(), F_OK) != 0 || ::faccessat(AT_FDCWD, cache.c_str(), W_OK, AT_EACCESS) == 0) &&
        dir_owned_by_euid(cache))
        write_cache_file(path, data, cache_perms, st.st_mtim);
    if (options.enable_memory_cache && !data.is_null()) remember(path, data, st);
    if (held) {
        SafeFile::safeclose(fd, &*held);
    } else {
        fd.close();
    }
    return store;
}

json CachedDataStore::load_ref(const std::string& path, json* fill, const LoadOptions& options) {
    auto store = loaddatastore(path, false, fill, options);
    return store ? store->data_ : json();
}

json CachedDataStore::fetch_ref(const std::string& path, bool want_list) {
    // A missing file or data of the other kind gives an empty container, so the result is never
    // null.
    json data = load_ref(path);
    if (want_list) return data.is_array() ? top_level_clone(data) : json::array();
    return data.is_object() ? top_level_clone(data) : json::object();
}

bool CachedDataStore::savedatastore(const std::string& path, SaveOptions& o) {
    auto close_given = [&]() {
        if (!o.fh || !*o.fh) return true;
        if (o.safefile_lock) return SafeFile::safeclose(*o.fh, o.safefile_lock);
        return o.fh->close() == 0;
    };
    if (!o.data) {
        Debug::log_warn("savedatastore was given no data for “" + path + "”; nothing was saved.");
        close_given();
        return false;
    }

    // Permissions come from the mode given, else the open handle, else the file being replaced,
    // else this default.
    mode_t perms = DEFAULT_MODE;
    std::optional<struct stat> old;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) old = st;
    if (o.mode) {
        perms = *o.mode & 0777;
    } else if (o.fh) {
        if (!*o.fh || ::fstat(o.fh->get(), &st) != 0)
            throw Exception::InvalidParameter(Exception::Fields{{"name", "fh"}, {"value", "a closed file"}});
        perms = st.st_mode & 0777;
    } else if (old) {
        perms = old->st_mode & 0777;
    }

    FileUtils::Write::Options w;
    w.permissions = perms;
    // Written by root, the new file would belong to root, so the former owner and group are put
    // back: a file of 1000:1000 stays 1000:1000. Other users can't give files away and skip this.
    if (old && ::geteuid() == 0 && (old->st_uid != 0 || old->st_gid != 0)) {
        const uid_t uid = old->st_uid;
        const gid_t gid = old->st_gid;
        w.before_installation = [uid, gid](int fd) {
            if (::fchown(fd, uid, gid) != 0) throw Exception::IO::ChownError(Exception::Fields{{"error", errno}});
        };
    }
    const std::string text = YAML::Dump(*o.data);
    // The caches hold the data as a reader of the file gets it.
    json stored;
    try {
        stored = YAML::Load(text);
    } catch (const std::exception&) {
        stored = *o.data;
    }
    try {
        FileUtils::Fd written = FileUtils::Write::overwrite(path, text, w);
        if (::fstat(written.get(), &st) != 0) throw Exception::IO::StatError(Exception::Fields{{"error", errno}});
    } catch (const std::exception& e) {
        Debug::log_warn("The data file “" + path + "” could not be saved: " + Exception::get_string(e));
        close_given();
        return false;
    }
    // Reached only when the file was written, which is how save() tells whether to take over the
    // new identity.
    o.inode = st.st_ino;
    o.size = st.st_size;
    o.mtime = st.st_mtim;

    bool cache_written = false;
    if (o.cache_file && dir_owned_by_euid(cache_file_of(path)))
        cache_written = write_cache_file(path, stored, perms, st.st_mtim);
    if (!cache_written) remove_cache_file(path);

    if (o.enable_memory_cache) {
        remember(path, stored, st);
    } else {
        memory().entries.erase(path);
    }
    // The lock is given up after the caches are done. A failed close makes the result false though
    // the data has been saved.
    return close_given();
}

bool CachedDataStore::store_ref(const std::string& path, json data, SaveOptions options) {
    options.data = std::move(data);
    return savedatastore(path, options);
}

// Throws only when the file can't be opened; read or parse errors and scalars give 0. Neither
// cache is asked.
int CachedDataStore::verify(const std::string& path) {
    FileUtils::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) throw Exception::IO::FileOpenError(Exception::Fields{{"path", path}, {"error", errno}, {"mode", "<"}});
    std::string text;
    try {
        LoadFile::ReadFast::read_all_fast(fd.get(), text);
        return is_data(YAML::Load(text)) ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

const std::map<std::string, CachedDataStore::MemoryEntry>& CachedDataStore::get_cache() { return memory().entries; }

void CachedDataStore::clear_cache() {
    memory().entries.clear();
    memory().insertions = 0;
}

// insertions stays as it is, since it counts storings, not entries; cleanup checks the number of
// entries on its own.
void CachedDataStore::clear_one_cache(const std::string& path) { memory().entries.erase(path); }

json CachedDataStore::top_level_clone(const json& data) {
    if (data.is_object() || data.is_array()) return json(data);
    return data;
}

bool CachedDataStore::data(json new_data) {
    data_ = std::move(new_data);
    return true;
}

// Null means no data: a save() after this writes nothing, returns false and releases the lock.
void CachedDataStore::clear_data() { data_ = nullptr; }

bool CachedDataStore::save(const LoadOptions& options) {
    SaveOptions o;
    if (!data_.is_null()) o.data = data_;
    o.fh = fh_ ? &fh_ : nullptr;
    o.safefile_lock = lock_ ? &*lock_ : nullptr;
    o.cache_file = options.cache_file;
    o.enable_memory_cache = options.enable_memory_cache;
    o.mode = options.mode ? options.mode : mode_;
    const bool ok = savedatastore(file_, o);
    if (o.inode) {
        inode_ = o.inode;
        size_ = o.size;
        mtime_ = o.mtime;
    }
    // savedatastore() has closed the handle already, even when it returned false; forgetting it
    // here keeps the destructor from closing it again.
    lock_.reset();
    fh_.reset();
    return ok;
}

bool CachedDataStore::abort() {
    if (!lock_) return false;
    bool ok = true;
    // Only the process that loaded the file releases the lock; a forked child just drops its
    // handles and gets true.
    if (pid_ == ::getpid()) ok = SafeFile::safeclose(fh_, &*lock_);
    lock_.reset();
    fh_.reset();
    return ok;
}

}  // namespace Orvane
