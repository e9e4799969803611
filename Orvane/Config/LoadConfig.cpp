#include "Orvane/Config/LoadConfig.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <fcntl.h>
#include <pcre2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "Orvane/Debug.hpp"
#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Write.hpp"
#include "Orvane/Hash.hpp"
#include "Orvane/Hash/Stringify.hpp"
#include "Orvane/HiRes.hpp"
#include "Orvane/AdminBin/Serializer.hpp"
#include "Orvane/LoadFile/ReadFast.hpp"
#include "Orvane/Logger.hpp"
#include "Orvane/Orvane.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/SafeFile.hpp"
#include "Orvane/Validate/FilesystemNodeName.hpp"

namespace Orvane::Config::LoadConfig {

bool _DEBUG_SAFEFILE = false;

namespace {

constexpr std::string_view SERVICE = "Orvane::Config::LoadConfig";
constexpr const char* TEAM_USER_ENV = "TEAM_USER";
// Limits of one pattern match, so that no pattern can run away on a line.
constexpr uint32_t MATCH_LIMIT = 100000;
constexpr uint32_t DEPTH_LIMIT = 1000;

std::string& product_conf_dir() {
    static std::string dir = "/var/orvane";
    return dir;
}

// Short cache names of signatures that occur often.
const std::map<std::string, std::string>& known_signatures() {
    static const std::map<std::string, std::string> table = [] {
        auto sig = [](std::string_view delim, std::string_view undef) {
            std::string s(delim);
            s += SIGNATURE_SEPARATOR;
            s += DEFAULT_COMMENT;
            s += SIGNATURE_SEPARATOR;
            s += SIGNATURE_SEPARATOR;
            s += undef;
            return s;
        };
        return std::map<std::string, std::string>{
            {sig("=", "0"), "default"},
            {sig("=", "1"), "default_undef"},
            {sig(": ", "0"), "colon"},
        };
    }();
    return table;
}

void warn(const std::string& message) { Logger::ovlog(message, "warn", SERVICE, true); }

void trace(const std::string& message) {
    if (Debug::level < 5) return;
    ErrnoGuard keep;
    std::string line = "[" + std::string(SERVICE) + "] " + Logger::escape_control_characters(message) + "\n";
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
}

// A compiled PCRE2 pattern; patterns come from code, and are kept per process.
struct Pattern {
    pcre2_code* code = nullptr;
    ~Pattern() {
        if (code) pcre2_code_free(code);
    }
};

const Pattern* compile(const std::string& text, std::string& error) {
    static std::map<std::string, std::unique_ptr<Pattern>> cache;
    if (auto it = cache.find(text); it != cache.end()) return it->second.get();
    int code = 0;
    PCRE2_SIZE offset = 0;
    auto p = std::make_unique<Pattern>();
    p->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, &code, &offset, nullptr);
    if (!p->code) {
        PCRE2_UCHAR buf[256];
        pcre2_get_error_message(code, buf, sizeof buf);
        error = "The pattern “" + text + "” is not valid: " + reinterpret_cast<const char*>(buf) + " at offset " +
                std::to_string(offset) + ".";
        return nullptr;
    }
    return cache.emplace(text, std::move(p)).first->second.get();
}

// The offset of the first match of `p` in `subject`, or npos. A match that
// runs into its limits counts as a failure of the parse.
std::size_t find(const Pattern& p, std::string_view subject, std::string& error) {
    struct Context {
        pcre2_match_context* ctx = pcre2_match_context_create(nullptr);
        ~Context() { pcre2_match_context_free(ctx); }
    };
    static Context context = [] {
        Context c;
        pcre2_set_match_limit(c.ctx, MATCH_LIMIT);
        pcre2_set_depth_limit(c.ctx, DEPTH_LIMIT);
        return c;
    }();
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> md(
        pcre2_match_data_create_from_pattern(p.code, nullptr), pcre2_match_data_free);
    int rc = pcre2_match(p.code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, md.get(),
                         context.ctx);
    if (rc == PCRE2_ERROR_NOMATCH) return std::string_view::npos;
    if (rc < 0) {
        PCRE2_UCHAR buf[256];
        pcre2_get_error_message(rc, buf, sizeof buf);
        error = std::string("A pattern failed to match: ") + reinterpret_cast<const char*>(buf) + ".";
        return std::string_view::npos;
    }
    return pcre2_get_ovector_pointer(md.get())[0];
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool default_comment_line(std::string_view line) {
    for (char c : line) {
        if (c == '#') return true;
        if (!is_space(c)) return false;
    }
    return false;
}

void put(json& map, const std::string& name, const json& value, bool as_list) {
    if (as_list) {
        json& list = map[name];
        if (!list.is_array()) list = json::array();
        list.push_back(value);
    } else {
        map[name] = value;
    }
}

bool readable_by_euid(const std::string& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
}

std::string euid_name() {
    auto name = PwCache::getusername(::geteuid());
    return name ? *name : std::to_string(::geteuid());
}

// The home directory's chain of per-user cache levels (ending with the
// team user's level when there is one), or nothing for a bad TEAM_USER.
std::optional<std::vector<std::string>> user_cache_levels(const std::string& home) {
    std::vector<std::string> levels;
    std::string base = home + "/" + std::string(USER_CACHE_BASE);
    levels.push_back(base);
    levels.push_back(base + "/" + std::string(USER_CACHE_CACHES));
    if (const char* team = std::getenv(TEAM_USER_ENV); team && *team) {
        if (!Validate::FilesystemNodeName::is_valid(team)) return std::nullopt;
        levels.push_back(levels.back() + "/" + team);
    }
    return levels;
}

bool ensure_dir(const std::string& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
        if ((st.st_mode & 07777) != CACHE_DIR_MODE && ::chmod(dir.c_str(), CACHE_DIR_MODE) != 0) return false;
        return true;
    }
    const mode_t old = ::umask(0);
    const int rc = ::mkdir(dir.c_str(), CACHE_DIR_MODE);
    const int saved = errno;
    ::umask(old);
    errno = saved;
    return rc == 0 || (errno == EEXIST && ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

}  // namespace

ParseOptions _process_parse_args(const ParseOptions& options) {
    ParseOptions out = options;
    if (!out.delimiter) out.delimiter = std::string(DEFAULT_DELIMITER);
    if (!out.comment) out.comment = std::string(DEFAULT_COMMENT);
    if (*out.comment == COMMENTS_OFF) out.comment = std::string();
    return out;
}

ParseResult parse_from_text(std::string_view text, const ParseOptions& given) {
    const ParseOptions o = _process_parse_args(given);
    ParseResult result;
    std::string error;

    const Pattern* comment = nullptr;
    const bool default_comment = *o.comment == DEFAULT_COMMENT;
    if (!o.comment->empty() && !default_comment && !(comment = compile(*o.comment, error))) {
        result.error = error;
        return result;
    }
    const Pattern* preprune = nullptr;
    if (!o.regexp_to_preprune.empty() && !(preprune = compile(o.regexp_to_preprune, error))) {
        result.error = error;
        return result;
    }

    const bool has_cr = text.find('\r') != std::string_view::npos;
    const std::string& delim = *o.delimiter;
    json& map = result.data;
    std::size_t taken = 0;
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (has_cr && !line.empty() && line.back() == '\r') line.remove_suffix(1);

        if (default_comment) {
            if (default_comment_line(line)) continue;
        } else if (comment) {
            const auto at = find(*comment, line, error);
            if (!error.empty()) break;
            if (at != std::string_view::npos) {
                if (at == 0) continue;
                line = line.substr(0, at);
            }
        }
        if (o.limit && taken >= *o.limit) break;
        ++taken;
        if (preprune) {
            const auto at = find(*preprune, line, error);
            if (!error.empty()) break;
            if (at == std::string_view::npos) continue;
        }

        std::string name;
        json value;  // null: no value
        const auto at = delim.empty() ? std::string_view::npos : line.find(delim);
        if (at == std::string_view::npos) {
            name = std::string(line);
        } else {
            name = std::string(line.substr(0, at));
            value = std::string(line.substr(at + delim.size()));
        }
        if (value.is_null() && !o.allow_undef_values) continue;
        if (o.use_reverse && !value.is_null()) {
            std::string swapped = value.get<std::string>();
            value = std::move(name);
            name = std::move(swapped);
        }
        put(map, name, value, o.use_hash_of_arr_refs);
    }
    if (!error.empty()) {
        result.error = error;
        result.data = json::object();
        return result;
    }

    if (auto it = map.find(""); it != map.end() && it->is_null()) map.erase(it);

    if (!o.skip_keys.is_null()) {
        if (o.skip_keys.is_array()) {
            for (const auto& k : o.skip_keys)
                if (k.is_string()) map.erase(k.get<std::string>());
        } else if (o.skip_keys.is_object()) {
            for (const auto& [k, v] : o.skip_keys.items()) map.erase(k);
        } else {
            result.error = "“skip_keys” must be a list or a map.";
            result.data = json::object();
            return result;
        }
    }
    result.ok = true;
    return result;
}

ParseResult parse_from_filehandle(int fd, const ParseOptions& options) {
    std::string text;
    try {
        LoadFile::ReadFast::read_all_fast(fd, text);
    } catch (const std::exception& e) {
        ParseResult r;
        r.error = Exception::get_string(e);
        return r;
    }
    return parse_from_text(text, options);
}

Loaded loadConfig(const std::string& file, json* target, const Options& options) {
    Loaded out;
    const bool locked = options.keep_locked_open;
    auto fail = [&](const std::string& why) {
        out.message = why;
        out.fh.reset();
        out.lock.reset();
        return std::move(out);
    };

    if (target && !target->is_null() && !target->is_object())
        Debug::log_die("loadConfig needs a map to fill; it was given “" + target->dump() + "” for “" + file + "”.");

    if (file.empty() || file.find_first_of(std::string_view("\0\n\r", 3)) != std::string::npos) {
        const std::string why = "The file name “" + file + "” is not valid.";
        warn(why);
        return fail(why);
    }

    auto st = HiRes::stat(file);
    if (!st) {
        const std::string why = "The file “" + file + "” cannot be read: " + std::strerror(errno) + ".";
        if (errno != ENOENT || !locked) warn(why);
        return fail(why);
    }

    FileUtils::Fd fd;
    std::optional<SafeFileLock> lock;
    const bool want_lock = locked || options.rw;
    int open_error = 0;
    if (want_lock) {
        lock = SafeFile::safeopen(fd, "+<", file);
        if (!lock) open_error = errno ? errno : EIO;
    } else {
        fd.reset(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (!fd) open_error = errno;
    }
    if (open_error) {
        _DEBUG_SAFEFILE = true;
        std::string why;
        if (::geteuid() != 0 && !options.skip_readable_check && !readable_by_euid(file)) {
            why = "The file “" + file + "” is not readable by “" + euid_name() + "”: " + std::strerror(open_error) +
                  ".";
        } else {
            why = std::string(want_lock ? "Could not open and lock" : "Could not open") + " the file “" + file +
                  "” (uid " + std::to_string(::getuid()) + ", euid " + std::to_string(::geteuid()) +
                  "): " + std::strerror(open_error) + ".";
        }
        warn(why);
        return fail(why);
    }

    ParseResult parsed = parse_from_filehandle(fd.get(), options);
    if (!locked) {
        if (lock) SafeFile::safeclose(fd, &*lock);
        fd.close();
        lock.reset();
    }
    if (!parsed) {
        const std::string why = "The file “" + file + "” could not be parsed: " + parsed.error;
        warn(why);
        if (locked && lock) SafeFile::safeclose(fd, &*lock);
        return fail(why);
    }

    json fresh = json::object();
    json& into = target ? *target : fresh;
    if (into.is_null()) into = json::object();
    for (auto& [k, v] : parsed.data.items()) into[k] = std::move(v);
    out.data = into;
    out.message = std::string(SUCCESS_TEXT);
    if (locked) {
        ::lseek(fd.get(), 0, SEEK_SET);
        out.fh = std::move(fd);
        out.lock = std::move(lock);
    }
    return out;
}

bool _greater_with_same_precision(double a, double b) noexcept {
    if (a == std::floor(a) || b == std::floor(b)) return std::floor(a) > std::floor(b);
    return a > b;
}

ParseResult load_from_cache_if_valid(const CacheQuery& q) {
    if (q.cache_file.empty()) throw Exception::MissingParameter(Exception::Fields{{"name", "cache_file"}});
    ParseResult r;
    FileUtils::Fd fd(::open(q.cache_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
    if (!fd) {
        const int err = errno;
        r.error = "The cache file “" + q.cache_file + "” could not be opened: " + std::strerror(err) + ".";
        if (err != ENOENT) Debug::log_warn(r.error);
        trace(r.error);
        return r;
    }
    const auto cache_st = HiRes::fstat(fd.get());
    std::optional<double> source_mtime = q.filesys_mtime;
    if (!source_mtime && !q.file.empty()) {
        if (auto st = HiRes::stat(q.file)) source_mtime = st->mtime;
    }
    const double now = HiRes::time();
    if (!cache_st || !source_mtime || *source_mtime <= 0 || !_greater_with_same_precision(cache_st->mtime, *source_mtime) ||
        !_greater_with_same_precision(now, cache_st->mtime)) {
        r.error = "The cache file “" + q.cache_file + "” is not newer than its source.";
        trace(r.error);
        return r;
    }
    json data;
    try {
        data = AdminBin::Serializer::LoadFile(fd.get(), 0, q.cache_file);
    } catch (const std::exception&) {
        data = nullptr;
    }
    if (!data.is_object() || (q.empty_is_invalid && data.empty())) {
        r.error = "The cache file “" + q.cache_file + "” holds no usable data.";
        trace(r.error);
        return r;
    }
    trace("The cache file “" + q.cache_file + "” is valid.");
    if (q.load_into_conf_ref && q.conf_ref) {
        if (!q.conf_ref->is_object()) *q.conf_ref = json::object();
        for (const auto& [k, v] : data.items()) (*q.conf_ref)[k] = v;
    }
    r.ok = true;
    r.data = std::move(data);
    return r;
}

std::string get_cache_file(const std::string& cache_dir, const std::string& file, const Options& options) {
    if (cache_dir.empty()) throw Exception::MissingParameter(Exception::Fields{{"name", "cache_dir"}});
    const ParseOptions o = _process_parse_args(options);
    std::string signature = *o.delimiter;
    signature += SIGNATURE_SEPARATOR;
    signature += *o.comment;
    signature += SIGNATURE_SEPARATOR;
    signature += o.regexp_to_preprune;
    signature += SIGNATURE_SEPARATOR;
    signature += o.allow_undef_values ? "1" : "0";

    json call = json::object();
    if (o.use_reverse) call["use_reverse"] = 1;
    if (o.use_hash_of_arr_refs) call["use_hash_of_arr_refs"] = 1;
    if (o.limit) call["limit"] = *o.limit;
    if (!o.skip_keys.is_null()) call["skip_keys"] = o.skip_keys;
    if (options.keep_locked_open) call["keep_locked_open"] = 1;
    if (options.rw) call["rw"] = 1;
    if (options.skip_readable_check) call["skip_readable_check"] = 1;
    if (options.empty_is_invalid) call["empty_is_invalid"] = 1;
    if (!call.empty()) {
        signature += SIGNATURE_SEPARATOR;
        signature += Hash::Stringify::sorted_hashref_string(call);
    }

    const auto& known = known_signatures();
    const auto it = known.find(signature);
    const std::string suffix = it != known.end() ? it->second : Hash::get_fastest_hash(signature);

    std::string name = file;
    for (char& c : name)
        if (c == '/' || c == '\0') c = '_';
    name += "." + suffix;
    if (name.size() > Validate::FilesystemNodeName::MAX_LENGTH || name == "." || name == "..")
        name = Hash::get_fastest_hash(file) + "." + suffix;
    return cache_dir + "/" + name;
}

bool write_cache(const CacheWrite& w) {
    if (w.cache_file.empty()) return false;
    std::vector<std::string> dirs;
    if (!w.is_root) {
        auto levels = user_cache_levels(w.homedir.value_or(""));
        if (!levels) {
            Debug::log_warn("The team user name in the environment is not a valid file name; no cache is written.");
            return false;
        }
        if (w.homedir && !w.homedir->empty() && *w.homedir != "/") dirs = std::move(*levels);
    }
    if (!w.cache_dir.empty()) dirs.push_back(w.cache_dir);
    for (const auto& d : dirs) {
        if (!ensure_dir(d)) {
            Debug::log_warn("The cache directory “" + d + "” could not be made: " + std::strerror(errno) + ".");
            return false;
        }
    }
    try {
        FileUtils::Write::overwrite(w.cache_file, AdminBin::Serializer::Dump(w.data), 0600);
    } catch (const std::exception& e) {
        Debug::log_warn("The cache file “" + w.cache_file + "” could not be written: " + Exception::get_string(e));
        ErrnoGuard keep;
        ::unlink(w.cache_file.c_str());
        return false;
    }
    return true;
}

std::pair<std::optional<std::string>, std::optional<std::string>> _get_homedir_and_cache_dir() {
    if (::geteuid() == 0)
        return {std::nullopt, Paths::resolve(product_conf_dir()) + "/" + std::string(ROOT_CACHE_SUBDIR)};
    std::optional<std::string> entry;
    if (::Orvane::initcp_has_run() && !::Orvane::homedir.get().empty()) entry = ::Orvane::homedir.get();
    if (!entry) entry = PwCache::gethomedir(::geteuid());
    if (!entry || entry->empty() || entry->front() != '/' ||
        entry->find_first_of(std::string_view("\0\n\r", 3)) != std::string::npos)
        return {std::nullopt, std::nullopt};
    while (entry->size() > 1 && entry->back() == '/') entry->pop_back();
    if (*entry == "/") return {entry, std::nullopt};
    std::optional<std::string> home = Paths::resolve(*entry);
    auto levels = user_cache_levels(*home);
    if (!levels) return {home, std::nullopt};
    return {home, levels->back() + "/" + std::string(USER_CACHE_SUBDIR)};
}

std::string default_product_dir(std::optional<std::string> new_dir) {
    if (new_dir) product_conf_dir() = std::move(*new_dir);
    return product_conf_dir();
}

}  // namespace Orvane::Config::LoadConfig
