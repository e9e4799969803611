/*
 * Finds, attaches and writes compiled lexicon files. init_package calls init_lexicon, which picks
 * a file and hands it to get_readonly_tie; that opens a ReadonlyTie, probes it and ties it to the
 * caller's Lexicon. A lookup then goes through the override tables, the mapped file and the
 * fallback tables in turn. create_cdb is the separate writing side: it replaces the file by name,
 * so a reader already attached goes on seeing the file it opened.
 */
#include "Orvane/Locale/Utils.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cdb.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Orvane/Debug.hpp"
#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Locale/Utils/Paths.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Validate/FilesystemNodeName.hpp"

namespace Orvane::Locale::Utils {

namespace X = Orvane::Exception;

bool i_am_the_compiler = false;

namespace {

constexpr std::string_view CDB_SUFFIX = ".cdb";
constexpr std::string_view YAML_SUFFIX = ".yaml";
constexpr mode_t LEXICON_MODE = 0644;

// Follows symbolic links, and a stat that fails for whatever reason counts as missing, not only
// ENOENT.
bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The read-only file

struct ReadonlyTie::Db {
    int fd = -1;
    // cdb_find records the position of its match in this struct, so even a const lookup changes
    // it.
    mutable struct cdb cdb {};
    ~Db() {
        cdb_free(&cdb);
        if (fd >= 0) ::close(fd);
    }
};

std::shared_ptr<ReadonlyTie> ReadonlyTie::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    auto db = std::make_unique<Db>();
    db->fd = fd;
    // From here Db's destructor closes the descriptor on every way out.
    if (cdb_init(&db->cdb, fd) != 0) {
        // Saved first because the close in Db's destructor may change errno, which the caller
        // reads.
        const int e = errno ? errno : EPROTO;
        // Zeroed so that cdb_free in the destructor finds no mapping to release after the failed
        // init.
        std::memset(&db->cdb, 0, sizeof db->cdb);
        db.reset();
        errno = e;
        return nullptr;
    }
    // The constructor is private, which rules out std::make_shared.
    std::shared_ptr<ReadonlyTie> tie(new ReadonlyTie());
    tie->db_ = std::move(db);
    tie->path_ = path;
    return tie;
}

ReadonlyTie::~ReadonlyTie() = default;

// The first match wins, and among tables of one kind the one added earlier is asked first. The
// view returned points into a table or into the mapped file, so it must not outlive the tie or the
// removal of that table.
std::optional<std::string_view> ReadonlyTie::fetch_checked(std::string_view key) const {
    for (const auto& [name, table] : overrides_)
        if (auto it = table.find(key); it != table.end()) return std::string_view(it->second);
    struct cdb* c = &db_->cdb;
    const int found = cdb_find(c, key.data(), static_cast<unsigned>(key.size()));
    if (found < 0) throw X::IO::FileReadError({{"path", path_}, {"error", errno ? errno : EPROTO}});
    if (found > 0) {
        // The length and position belong to the latest cdb_find, so no other lookup may come
        // between. cdb_get returns null when they reach outside the file, which is reported as
        // damage.
        const void* data = cdb_get(c, cdb_datalen(c), cdb_datapos(c));
        if (!data) throw X::IO::FileReadError({{"path", path_}, {"error", EPROTO}});
        return std::string_view(static_cast<const char*>(data), cdb_datalen(c));
    }
    for (const auto& [name, table] : fallbacks_)
        if (auto it = table.find(key); it != table.end()) return std::string_view(it->second);
    return std::nullopt;
}

std::optional<std::string_view> ReadonlyTie::fetch(std::string_view key) const {
    ErrnoGuard keep;
    // Only the library's own errors become "no entry"; others, such as a failed allocation, still
    // reach the caller.
    try {
        return fetch_checked(key);
    } catch (const X::Error&) {
        return std::nullopt;
    }
}

bool ReadonlyTie::has_lookup_hash(std::string_view name) const {
    auto named = [&](const Table& t) { return t.first == name; };
    return std::any_of(overrides_.begin(), overrides_.end(), named) ||
           std::any_of(fallbacks_.begin(), fallbacks_.end(), named);
}

bool ReadonlyTie::add_lookup_override_hash(std::string name, std::map<std::string, std::string> table) {
    // Removing the name from both lists first keeps it in one table at most. A replaced table also
    // moves to the end, behind the other overrides.
    del_lookup_hash(name);
    // Copied into a map with a transparent comparator, so that fetch_checked can search by
    // string_view without building a string.
    overrides_.emplace_back(std::move(name), std::map<std::string, std::string, std::less<>>(table.begin(), table.end()));
    return true;
}

bool ReadonlyTie::add_lookup_fallback_hash(std::string name, std::map<std::string, std::string> table) {
    del_lookup_hash(name);
    fallbacks_.emplace_back(std::move(name), std::map<std::string, std::string, std::less<>>(table.begin(), table.end()));
    return true;
}

bool ReadonlyTie::del_lookup_hash(std::string_view name) {
    auto named = [&](const Table& t) { return t.first == name; };
    const auto before = overrides_.size() + fallbacks_.size();
    std::erase_if(overrides_, named);
    std::erase_if(fallbacks_, named);
    return overrides_.size() + fallbacks_.size() != before;
}

// ---------------------------------------------------------------------------
// Attaching

std::shared_ptr<ReadonlyTie> get_readonly_tie(std::string_view path, Lexicon& lexicon) {
    ErrnoGuard keep;
    if (path.empty()) {
        Orvane::Debug::log_warn("A lexicon cannot be attached without the path of its file.");
        return nullptr;
    }
    const std::string file = Orvane::Paths::resolve(path);
    auto tie = ReadonlyTie::open(file);
    // Taken before exists() runs, since its stat may overwrite the reason the open failed.
    int error = errno;
    if (!tie && !exists(file)) {
        Orvane::Debug::log_warn("The lexicon file “" + std::string(path) + "” does not exist.");
        return nullptr;
    }
    if (tie) {
        // Opening checks little of the content, so one real lookup is tried before the lexicon is
        // tied. A file without a version key passes; only a read error rejects it.
        try {
            tie->fetch_checked(VERSION_KEY);
        } catch (const X::Error& e) {
            error = e.get("error").is_number() ? e.get("error").get<int>() : EPROTO;
            tie.reset();
            lexicon.untie();
        }
    }
    if (!tie) {
        Orvane::Debug::log_warn("The lexicon file “" + std::string(path) + "” cannot be read: " +
                                std::strerror(error ? error : EPROTO));
        return nullptr;
    }
    lexicon.tie(tie);
    return tie;
}

std::string lexicon_file_name(std::string_view tag) { return std::string(tag) + std::string(CDB_SUFFIX); }

std::string reseller_lexicon_file_name(std::string_view reseller, std::string_view tag) {
    return std::string(reseller) + "." + std::string(tag) + std::string(CDB_SUFFIX);
}

std::optional<std::string> init_lexicon(std::string_view tag, Lexicon& lexicon, std::string* version,
                                        std::string* encoding, std::optional<std::string_view> reseller) {
    ErrnoGuard keep;
    if (!CPAN::Locale::Maketext::is_safe_tag(tag)) return std::nullopt;
    const std::string root = Paths::get_locale_database_root() + "/";
    // In order of preference: reseller "acme" and tag "de" give acme.de.cdb, then de.cdb. A
    // reseller name that is not a valid node name is skipped, as it would become part of a path.
    std::vector<std::string> candidates;
    if (reseller && !reseller->empty() && Orvane::Validate::FilesystemNodeName::is_valid(*reseller))
        candidates.push_back(root + reseller_lexicon_file_name(*reseller, tag));
    candidates.push_back(root + lexicon_file_name(tag));
    std::optional<std::string> path;
    for (const auto& c : candidates)
        if (exists(Orvane::Paths::resolve(c))) {
            path = c;
            break;
        }
    if (!path) {
        const std::string source = Paths::get_locale_yaml_root() + "/" + std::string(tag) + std::string(YAML_SUFFIX);
        // Logged only when the YAML source exists, meaning the tag is known but uncompiled. With
        // neither file the result is nothing, without a message.
        if (!i_am_the_compiler && exists(Orvane::Paths::resolve(source)))
            Orvane::Debug::log_info("The lexicon of “" + std::string(tag) + "” has not been compiled.");
        return std::nullopt;
    }
    auto tie = get_readonly_tie(*path, lexicon);
    if (tie && version)
        if (auto v = tie->fetch(VERSION_KEY)) *version = std::string(*v);
    // An encoding the caller has already set is kept.
    if (encoding && encoding->empty()) *encoding = std::string(LEXICON_ENCODING);
    return path;
}

void init_package(PackageLexicon& package, std::optional<std::string_view> reseller) {
    // When no file was found the path stays unset, so the next call searches again.
    if (package.cdb_file_path) return;
    package.cdb_file_path = init_lexicon(package.tag, *package.lexicon, &package.version, &package.encoding, reseller);
}

// ---------------------------------------------------------------------------
// Writing

bool create_cdb(std::string_view path, const std::map<std::string, std::string>& entries) {
    if (path.empty()) {
        Orvane::Debug::log_warn("A lexicon file cannot be written without its path.");
        return false;
    }
    const std::string target = Orvane::Paths::resolve(path);
    const auto slash = target.rfind('/');
    // The temporary file must share the target's directory, because rename cannot cross file
    // systems. "/a/de.cdb" gives "/a", "/de.cdb" gives "/" and "de.cdb" gives ".".
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    std::string tmp = dir + "/.lexicon.XXXXXX";
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) throw X::IO::FileCreateError({{"path", tmp}, {"error", errno}});
    // The exception is built before the call, so it holds the errno of the failing step; errno is
    // saved again here because close and unlink may change it. The auto parameter keeps the
    // concrete type, so callers can catch by step.
    auto fail = [&](auto exception) {
        const int e = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        errno = e;
        throw exception;
    };
    struct cdb_make maker {};
    if (cdb_make_start(&maker, fd) != 0) fail(X::IO::FileWriteError({{"path", tmp}, {"error", errno}}));
    for (const auto& [k, v] : entries)
        if (cdb_make_add(&maker, k.data(), static_cast<unsigned>(k.size()), v.data(), static_cast<unsigned>(v.size())) != 0)
            fail(X::IO::FileWriteError({{"path", tmp}, {"error", errno}}));
    if (cdb_make_finish(&maker) != 0) fail(X::IO::FileWriteError({{"path", tmp}, {"error", errno}}));
    // mkostemp creates the file readable by its owner only, and fchmod is not subject to the
    // umask.
    if (::fchmod(fd, LEXICON_MODE) != 0) fail(X::IO::ChmodError({{"path", tmp}, {"error", errno}}));
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (::fsync(fd) != 0) fail(X::IO::FileSyncError({{"path", tmp}, {"error", errno}}));
    // close can still report a write error. It does not go through fail, which would close the
    // descriptor a second time.
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(tmp.c_str());
        throw X::IO::FileCloseError({{"path", tmp}, {"error", e}});
    }
    // The replacement is atomic: whoever opens the target gets either the old file or the complete
    // new one.
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        const int e = errno;
        ::unlink(tmp.c_str());
        throw X::IO::RenameError({{"path", tmp}, {"error", e}, {"destination", target}});
    }
    return true;
}

void get_writable_tie() {
    throw X::Error::raw<X::Unsupported>("Lexicons are never opened for writing.\n" + X::current_stack_trace(1));
}

}  // namespace Orvane::Locale::Utils
