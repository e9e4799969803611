#include "Orvane/Config/LoadOvUserFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <set>

#include "Orvane/Config/Constants.hpp"
#include "Orvane/Config/OvUser/Defaults.hpp"
#include "Orvane/ConfigFiles.hpp"
#include "Orvane/DB/Utils.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Write.hpp"
#include "Orvane/AdminBin/Serializer.hpp"
#include "Orvane/LoadFile/ReadFast.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/SafeFile.hpp"
#include "Orvane/StringFunc/Case.hpp"
#include "Orvane/StringFunc/Trim.hpp"
#include "Orvane/TimeHiRes.hpp"
#include "Orvane/Validate/Errors.hpp"

namespace Orvane::Config::LoadOvUserFile {

namespace {

using json = nlohmann::json;

// Keys of the cache that only the loader reads.
constexpr const char* VERSION_KEY = "__CACHE_DATA_VERSION";
constexpr const char* SOURCE_MTIME_KEY = "__SOURCE_MTIME_NS";
constexpr const char* SOURCE_SIZE_KEY = "__SOURCE_SIZE";
constexpr const char* SOURCE_INODE_KEY = "__SOURCE_INODE";

// What a failure does: log and give nothing, throw, or give nothing quietly
// for a missing file.
enum class Mode { None, Throw, Quiet };

std::int64_t ns_of(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool never_read(std::string_view name) {
    static const std::set<std::string, std::less<>> names = {"USER",        "DBOWNER", "DOMAINS", "DEADDOMAINS",
                                                               "HOMEDIRLINKS", "MTIME"};
    return names.count(name) || name.starts_with("__");
}

bool prefix_then_digit(std::string_view name, std::string_view prefix) {
    return name.size() > prefix.size() && name.starts_with(prefix) && name[prefix.size()] >= '0' &&
           name[prefix.size()] <= '9';
}

bool is_homedir_link_key(std::string_view name) {
    if (!name.starts_with(HOMEDIR_LINK_KEY)) return false;
    return std::all_of(name.begin() + static_cast<long>(HOMEDIR_LINK_KEY.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

std::string domain_value(std::string_view value) {
    return StringFunc::Case::ToLower(StringFunc::Trim::ws_trim(value));
}

std::string default_theme() {
    try {
        const auto& conf = Registry::provided<ConfInterface>("Orvane::Conf");
        if (conf.default_theme) {
            std::string theme = conf.default_theme();
            if (!theme.empty()) return theme;
        }
    } catch (const std::exception&) {
    }
    return Constants::DEFAULT_ORVANE_THEME;
}

json defaults_map() {
    json map = json::object();
    for (const auto& [k, v] : OvUser::Defaults::DEFAULTS_KV) map[std::string(k)] = std::string(v);
    return map;
}

// RS and LOCALE when missing, and the sorted lists.
void finish(json& map, const std::set<std::string>& domains, const std::set<std::string>& dead,
            const std::set<std::string>& links) {
    const std::string main = map.contains("DOMAIN") && map["DOMAIN"].is_string() ? map["DOMAIN"].get<std::string>()
                                                                               : std::string();
    json live = json::array();
    for (const auto& d : domains)
        if (d != main) live.push_back(d);
    json removed = json::array();
    for (const auto& d : dead)
        if (d != main && !domains.count(d)) removed.push_back(d);
    map["DOMAINS"] = std::move(live);
    map["DEADDOMAINS"] = std::move(removed);
    map["HOMEDIRLINKS"] = json(links);
    if (!map.contains("DOMAIN")) map["DOMAIN"] = "";
    if (!map.contains("RS") || map["RS"] == "") map["RS"] = default_theme();
    if (!map.contains("LOCALE") || map["LOCALE"] == "") {
        map["LOCALE"] = DEFAULT_LOCALE;
        map["__LOCALE_MISSING"] = 1;
    }
}

void set_user(json& map, std::string_view user) {
    map["USER"] = std::string(user);
    map["DBOWNER"] = DB::Utils::username_to_dbowner(user);
}

// The built-in data of the panel's own system account.
Object system_user_data() {
    json map = defaults_map();
    map["DOMAIN"] = "";
    map["RS"] = Constants::DEFAULT_ORVANE_THEME;
    finish(map, {}, {}, {});
    set_user(map, Constants::ORVANE_SYSTEM_USER);
    return Object::adopt(std::move(map));
}

void drop_cache_keys(json& map) {
    for (const char* k : {VERSION_KEY, SOURCE_MTIME_KEY, SOURCE_SIZE_KEY, SOURCE_INODE_KEY}) map.erase(k);
}

// The parsed data from the account's cache file, when the cache was made from
// the file as it is now (same modification time, size and inode) and its
// time is neither older than the file's nor in the future. A cache of
// another version is removed.
std::optional<json> read_cache(const std::string& cache_file, const struct stat& source) {
    FileUtils::Fd fd(::open(cache_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
    if (!fd) return std::nullopt;
    struct stat cst {};
    if (::fstat(fd.get(), &cst) != 0 || !S_ISREG(cst.st_mode)) return std::nullopt;
    const std::int64_t now = [] {
        const auto t = TimeHiRes::clock_gettime();
        return t.seconds * 1000000000 + t.nanoseconds;
    }();
    if (ns_of(cst.st_mtim) < ns_of(source.st_mtim) || ns_of(cst.st_mtim) > now) return std::nullopt;
    json map;
    try {
        map = AdminBin::Serializer::LoadFile(fd.get(), 0, cache_file);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!map.is_object()) return std::nullopt;
    const auto version = map.value(VERSION_KEY, json(0));
    if (version != CACHE_DATA_VERSION) {
        ErrnoGuard keep;
        ::unlink(cache_file.c_str());
        return std::nullopt;
    }
    if (map.value(SOURCE_MTIME_KEY, json(nullptr)) != ns_of(source.st_mtim) ||
        map.value(SOURCE_SIZE_KEY, json(nullptr)) != static_cast<std::int64_t>(source.st_size) ||
        map.value(SOURCE_INODE_KEY, json(nullptr)) != static_cast<std::uint64_t>(source.st_ino))
        return std::nullopt;
    drop_cache_keys(map);
    return map;
}

void write_cache(const std::string& cache_file, const json& data, const struct stat& source) {
    if (!create_users_cache_dir()) return;
    json map = data;
    map[VERSION_KEY] = CACHE_DATA_VERSION;
    map[SOURCE_MTIME_KEY] = ns_of(source.st_mtim);
    map[SOURCE_SIZE_KEY] = static_cast<std::int64_t>(source.st_size);
    map[SOURCE_INODE_KEY] = static_cast<std::uint64_t>(source.st_ino);
    map.erase("MTIME");
    FileUtils::Write::Options o;
    o.permissions = CACHE_FILE_MODE;
    const gid_t group = source.st_gid;
    o.before_installation = [group](int fd) {
        if (group != 0 && ::fchown(fd, 0, group) != 0) throw Exception::IO::ChownError(Exception::Fields{{"error", errno}});
    };
    try {
        FileUtils::Write::overwrite(cache_file, AdminBin::Serializer::Dump(map), o);
    } catch (const std::exception& e) {
        Debug::log_warn("The account cache “" + cache_file + "” could not be written: " + Exception::get_string(e));
        ErrnoGuard keep;
        ::unlink(cache_file.c_str());
    }
}

struct Loaded {
    Object data;
    FileUtils::Fd fh;
    std::optional<SafeFileLock> lock;
};

[[noreturn]] void throw_open_error(const std::string& path, int error, std::string_view mode) {
    throw Exception::IO::FileOpenError({{"path", path}, {"error", error}, {"mode", std::string(mode)}});
}

std::optional<Loaded> load_internal(std::string_view user, const LoadOptions& options, bool want_lock, Mode mode) {
    if (!ConfigFiles::is_safe_user_file_name(user)) {
        Debug::log_warn("The account name “" + std::string(user) + "” is not valid.");
        if (mode != Mode::None) throw Validate::InvalidUsername(Exception::Fields{{"name", ""}});
        return std::nullopt;
    }
    const bool own_file = !options.file;
    const std::string file = options.file ? *options.file : *ConfigFiles::orvane_user_file(user);

    struct stat st {};
    const bool examined = ::stat(file.c_str(), &st) == 0;
    if (!examined && mode != Mode::None) {
        const int err = errno;
        if (err == ENOENT) {
            if (mode == Mode::Quiet) return std::nullopt;
            throw Validate::UserNotFound(Exception::Fields{{"user", std::string(user)}});
        }
        throw Exception::IO::StatError({{"path", file}, {"error", err}});
    }

    Loaded out;
    if (want_lock) {
        out.lock = SafeFile::safesysopen(out.fh, file, O_RDWR | O_CREAT | O_NOFOLLOW, NEW_FILE_MODE);
        if (!out.lock) {
            const int err = errno;
            if (mode == Mode::Throw) throw_open_error(file, err, "+<");
            if (mode == Mode::None)
                Debug::log_warn("The account file “" + file + "” could not be opened and locked: " +
                                std::strerror(err));
            return std::nullopt;
        }
        if (::fstat(out.fh.get(), &st) != 0) return std::nullopt;
    } else if (!examined || st.st_size == 0) {
        if (user == Constants::ORVANE_SYSTEM_USER && own_file) {
            out.data = system_user_data();
            return out;
        }
        if (!options.quiet)
            Debug::log_warn("The account file “" + file + "” is " + (examined ? "empty" : "missing") + ".");
        return std::nullopt;
    }

    if (Debug::level > 3) Debug::log_info("Loading the account data of “" + std::string(user) + "” from “" + file + "”.");

    const auto cache_file = own_file ? ConfigFiles::orvane_user_cache_file(user) : std::nullopt;
    if (cache_file) {
        if (auto cached = read_cache(*cache_file, st)) {
            (*cached)["MTIME"] = static_cast<std::int64_t>(st.st_mtim.tv_sec);
            out.data = Object::adopt(std::move(*cached));
            return out;
        }
    }

    if (!want_lock) {
        out.fh.reset(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (!out.fh) {
            const int err = errno;
            if (mode != Mode::None) throw_open_error(file, err, "<");
            Debug::log_warn("The account file “" + file + "” could not be opened: " + std::strerror(err));
            return std::nullopt;
        }
        if (::fstat(out.fh.get(), &st) != 0) return std::nullopt;
    }

    try {
        out.data = parse_ovuser_file(out.fh.get());
    } catch (const std::exception& e) {
        Debug::log_warn("The account file “" + file + "” could not be read: " + Exception::get_string(e));
        return std::nullopt;
    }
    set_user(out.data.data(), user);
    if (cache_file && ::geteuid() == 0) write_cache(*cache_file, out.data.data(), st);
    out.data.data()["MTIME"] = static_cast<std::int64_t>(st.st_mtim.tv_sec);

    if (want_lock) {
        ::lseek(out.fh.get(), 0, SEEK_SET);
    } else {
        out.fh.reset();
    }
    return out;
}

}  // namespace

Object parse_ovuser_file_buffer(std::string_view text) {
    json map = defaults_map();
    std::set<std::string> domains, dead, links;
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto first = std::find_if_not(line.begin(), line.end(), is_space);
        if (first != line.end() && *first == '#') continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view name = line.substr(0, eq);
        while (!name.empty() && is_space(name.back())) name.remove_suffix(1);
        const std::string_view value = line.substr(eq + 1);
        if (never_read(name)) continue;
        if (name == MAIN_DOMAIN_KEY) {
            map["DOMAIN"] = domain_value(value);
        } else if (prefix_then_digit(name, MAIN_DOMAIN_KEY)) {
            if (auto d = domain_value(value); !d.empty()) domains.insert(std::move(d));
        } else if (prefix_then_digit(name, DEAD_DOMAIN_PREFIX)) {
            if (auto d = domain_value(value); !d.empty()) dead.insert(std::move(d));
        } else if (is_homedir_link_key(name)) {
            if (!value.empty()) links.insert(std::string(value));
        } else {
            map[std::string(name)] = std::string(value);
        }
    }
    finish(map, domains, dead, links);
    return Object::adopt(std::move(map));
}

Object parse_ovuser_file(int fd) {
    std::string text;
    LoadFile::ReadFast::read_all_fast(fd, text);
    return parse_ovuser_file_buffer(text);
}

Object load_file(const std::string& path) {
    FileUtils::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) throw_open_error(path, errno, "<");
    return parse_ovuser_file(fd.get());
}

Object load(std::string_view user, const LoadOptions& options) {
    auto r = load_internal(user, options, false, Mode::None);
    return r ? std::move(r->data) : Object();
}

Object loadovuserfile(std::string_view user) { return load(user); }

Object load_or_die(std::string_view user) {
    auto r = load_internal(user, {}, false, Mode::Throw);
    return r ? std::move(r->data) : Object();
}

std::optional<Object> load_if_exists(std::string_view user) {
    auto r = load_internal(user, {.quiet = true}, false, Mode::Quiet);
    if (!r) return std::nullopt;
    return std::move(r->data);
}

std::optional<Locked> _load_locked(std::string_view user) {
    auto r = load_internal(user, {}, true, Mode::None);
    if (!r || !r->lock) return std::nullopt;
    return Locked{std::move(r->fh), std::move(*r->lock), std::move(r->data)};
}

bool clear_cache(std::string_view user) {
    const auto cache_file = ConfigFiles::orvane_user_cache_file(user);
    if (!cache_file) return false;
    ErrnoGuard keep;
    return ::unlink(cache_file->c_str()) == 0 || errno == ENOENT;
}

bool create_users_cache_dir() {
    ErrnoGuard keep;
    const std::string dir = ConfigFiles::orvane_users_cache_path();
    struct stat st {};
    if (::lstat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        const std::string backup = dir + std::string(CACHE_DIR_BACKUP_SUFFIX);
        ::unlink(backup.c_str());
        if (::rename(dir.c_str(), backup.c_str()) != 0) {
            Debug::log_warn("The account cache path “" + dir + "” could not be moved aside: " + std::strerror(errno));
            return false;
        }
    }
    const mode_t old = ::umask(0);
    const int rc = ::mkdir(dir.c_str(), CACHE_DIR_MODE);
    const int err = errno;
    ::umask(old);
    if (rc == 0 || (err == EEXIST && ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) return true;
    Debug::log_warn("The account cache directory “" + dir + "” could not be made: " + std::strerror(err));
    return false;
}

}  // namespace Orvane::Config::LoadOvUserFile
