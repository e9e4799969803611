#include "Orvane/Validate/Username/Core.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "Orvane/DB/Prefix/Conf.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache/Find.hpp"
#include "Orvane/Validate/Errors.hpp"
#include "Orvane/Validate/Username/Mode.hpp"

namespace Orvane::Validate::Username::Core {
namespace {

// The 47 fixed reserved names.
const std::vector<std::string> FIXED_RESERVED = {
    "abuse",     "adm",      "admin",    "administrator", "all",       "apache",   "bin",      "daemon",
    "dbus",      "dovecot",  "exim",     "ftp",          "games",     "gopher",   "halt",     "haldaemon",
    "hostmaster", "lp",      "mail",     "mailman",      "mailnull",  "mysql",    "named",    "news",
    "nfsnobody", "nginx",    "nobody",   "nscd",         "operator",  "orvane",   "orvanelogin", "postfix",
    "postgres",  "postmaster", "root",   "rpc",          "rpcuser",   "shutdown", "smmsp",    "sshd",
    "sync",      "system",   "tmp",      "uucp",         "vcsa",      "webmaster", "www"};
const std::vector<std::string> PREFIXES = {"orvane", "pgsql",  "mysql",   "postgres", "virtfs",
                                           "systemd", "dovecot", "exim", "mailman",  "nobody"};
const std::vector<std::string> SUFFIXES = {".lock", ".json", ".yaml", ".cache", ".stor", "-bkup"};
constexpr std::string_view RESERVED_PATTERN = "^[0-9]+$";
// An alias name with one of these is not a name.
constexpr std::string_view ALIAS_BAD_CHARS = " \t\"#|/\\,";
constexpr std::string_view REST_CHARS = "a-z0-9._-";

bool lower_alpha(char c) { return c >= 'a' && c <= 'z'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// lead [a-z] (or [a-z0-9]), then up to max-1 bytes of [a-z0-9] and `extra`.
bool match_name(std::string_view name, std::size_t max, std::string_view extra) {
    if (name.empty() || name.size() > max) return false;
    bool leading_digits = Mode::allows_leading_digits() == 1;
    if (!lower_alpha(name[0]) && !(leading_digits && digit(name[0]))) return false;
    for (char c : name.substr(1))
        if (!lower_alpha(c) && !digit(c) && extra.find(c) == std::string_view::npos) return false;
    return true;
}

std::string lead_class() { return Mode::allows_leading_digits() == 1 ? "[a-z0-9]" : "[a-z]"; }

std::string pattern(std::size_t max, std::string_view rest) {
    return "^" + lead_class() + "[" + std::string(rest) + "]{0," + std::to_string(max - 1) + "}$";
}

std::string strict_extra(bool transfer) {
    std::string extra;
    if (transfer) extra += "-.";
    if (transfer || !DB::Prefix::Conf::use_prefix()) extra += "_";
    return extra;
}

std::optional<std::string> read_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

template <class F>
void each_line(std::string_view text, F&& f) {
    while (!text.empty()) {
        auto nl = text.find('\n');
        f(text.substr(0, nl));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
}

std::vector<std::string> alias_names() {
    std::vector<std::string> out;
    for (const char* file : {ETC_ALIASES_PATH, ETC_LOCALALIASES_PATH}) {
        auto text = read_file(Paths::resolve(file));
        if (!text) continue;
        each_line(*text, [&](std::string_view line) {
            if (line.empty()) return;
            auto colon = line.find(':');
            std::string_view name = line.substr(0, colon);
            if (name.empty() || name.find_first_of(ALIAS_BAD_CHARS) != std::string_view::npos) return;
            if (colon == std::string_view::npos) return;
            out.emplace_back(name);
        });
    }
    return out;
}

// "%group ..." at the start of a line (after blanks) names a group.
void sudo_groups_of(std::string_view text, std::vector<std::string>& out) {
    each_line(text, [&](std::string_view line) {
        auto first = line.find_first_not_of(" \t\r\f\v");
        if (first == std::string_view::npos || line[first] != '%') return;
        std::string_view rest = line.substr(first + 1);
        auto end = rest.find_first_of(" \t\r\f\v,");
        std::string_view group = rest.substr(0, end);
        if (!group.empty()) out.emplace_back(group);
    });
}

void walk_sudoers_dir(const std::string& dir, std::vector<std::string>& out, int depth) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        if (errno != ENOENT && errno != ENOTDIR)
            Debug::log_warn("The sudoers directory “" + dir + "” cannot be read (" + std::strerror(errno) +
                            "); its groups are not reserved.");
        return;
    }
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        std::string_view n = e->d_name;
        if (n == "." || n == "..") continue;
        names.emplace_back(n);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    for (const auto& n : names) {
        std::string path = dir + "/" + n;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth < 16) walk_sudoers_dir(path, out, depth + 1);
        } else if (auto text = read_file(path)) {
            sudo_groups_of(*text, out);
        }
    }
}

std::optional<std::vector<std::string>>& reserved_cache() {
    static std::optional<std::vector<std::string>> v;
    return v;
}

// Existence of `name` as the first field of a line of `file`.
bool exists_in(const char* file, std::string_view name, const char* what) {
    std::string path = Paths::resolve(file);
    std::string shown(name);
    if (!PwCache::Find::is_searchable(name)) {
        Debug::log_warn(std::string("A ") + what + " name must be given without “:” or line breaks to look it up in “" +
                        path + "”.");
        return false;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        Debug::log_warn("Could not open “" + path + "” to look up the " + what + " “" + shown + "”: " +
                        std::strerror(errno) + "; assuming it exists.");
        return true;
    }
    auto scan = PwCache::Find::scan_pw_file(fd, 0, name);
    if (::close(fd) != 0) Debug::log_warn("Could not close “" + path + "”: " + std::strerror(errno));
    if (scan.error) {
        Debug::log_warn("Could not read “" + path + "” to look up the " + what + " “" + shown + "”: " +
                        std::strerror(scan.error) + "; assuming it exists.");
        return true;
    }
    return !scan.fields.empty();
}

}  // namespace

bool is_valid(std::string_view name) { return match_name(name, MAX_LENGTH, "._-"); }

bool is_valid_system_username(std::string_view name) { return match_name(name, MAX_SYSTEM_USERNAME_LENGTH, "._-"); }

std::string get_regexp_str() { return pattern(MAX_LENGTH, REST_CHARS); }

std::string get_system_username_regexp_str() { return pattern(MAX_SYSTEM_USERNAME_LENGTH, REST_CHARS); }

std::string make_strict_regexp_str(bool transfer) {
    std::string extra = strict_extra(transfer);
    std::string cls = "a-z0-9";
    // '-' goes last in a character class.
    if (extra.find('.') != std::string::npos) cls += ".";
    if (extra.find('_') != std::string::npos) cls += "_";
    if (extra.find('-') != std::string::npos) cls += "-";
    return pattern(MAX_LENGTH, cls);
}

std::string get_strict_regexp_str() { return make_strict_regexp_str(Mode::in_transfer_mode()); }

bool is_strictly_valid(std::string_view name) {
    return match_name(name, MAX_LENGTH, strict_extra(Mode::in_transfer_mode()));
}

int validate_or_die(std::string_view name) {
    if (is_valid(name)) return 1;
    throw InvalidUsername({{"name", std::string(name)}});
}

bool user_exists(std::string_view name) { return exists_in(PASSWD_FILE, name, "user"); }

bool group_exists(std::string_view name) { return exists_in(GROUP_FILE, name, "group"); }

int user_exists_or_die(std::string_view name) {
    if (user_exists(name)) return 1;
    throw UserNotFound({{"user", std::string(name)}});
}

const std::vector<std::string>& list_reserved_usernames() {
    auto& cache = reserved_cache();
    if (!cache) {
        std::vector<std::string> all = FIXED_RESERVED;
        for (auto& a : alias_names()) all.push_back(std::move(a));
        for (auto& a : Mode::additional_reserved_usernames()) all.push_back(std::move(a));
        if (auto text = read_file(Paths::resolve(SUDOERS))) sudo_groups_of(*text, all);
        walk_sudoers_dir(Paths::resolve(SUDOERS_D), all, 0);
        std::vector<std::string> uniq;
        std::set<std::string> seen;
        for (auto& n : all)
            if (seen.insert(n).second) uniq.push_back(std::move(n));
        cache = std::move(uniq);
    }
    return *cache;
}

const std::vector<std::string>& reserved_username_prefixes() { return PREFIXES; }
const std::vector<std::string>& reserved_username_suffixes() { return SUFFIXES; }

std::vector<std::string> list_reserved_username_regexes() { return {std::string(RESERVED_PATTERN)}; }

std::vector<std::string> list_reserved_username_patterns() {
    auto quote = [](const std::string& s) {
        std::string out;
        for (char c : s) {
            if (std::string_view("\\^$.|?*+()[]{}-").find(c) != std::string_view::npos) out += '\\';
            out += c;
        }
        return out;
    };
    std::vector<std::string> out = list_reserved_username_regexes();
    for (const auto& p : PREFIXES) out.push_back("^" + quote(p));
    for (const auto& s : SUFFIXES) out.push_back(quote(s) + "$");
    return out;
}

std::vector<std::string> aliases() { return alias_names(); }

bool reserved_username_check(std::string_view name) {
    if (name.empty()) return false;
    const auto& names = list_reserved_usernames();
    if (std::find(names.begin(), names.end(), name) != names.end()) return true;
    for (const auto& p : PREFIXES)
        if (name.starts_with(p)) return true;
    for (const auto& s : SUFFIXES)
        if (name.ends_with(s)) return true;
    return std::all_of(name.begin(), name.end(), digit);
}

std::optional<std::string> normalize(std::optional<std::string_view> name) {
    if (!name) return std::nullopt;
    std::string_view v = *name;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!v.empty() && space(v.front())) v.remove_prefix(1);
    while (!v.empty() && space(v.back())) v.remove_suffix(1);
    std::string out(v);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

std::string scrub(std::string_view name) {
    std::string n = *normalize(name);
    bool transfer = Mode::in_transfer_mode();
    std::string out;
    for (char c : n)
        if (lower_alpha(c) || digit(c) || (transfer && std::string_view("._-").find(c) != std::string_view::npos))
            out.push_back(c);
    std::size_t drop = 0;
    while (drop < out.size() && out[drop] == '-') ++drop;
    out.erase(0, drop);
    if (Mode::allows_leading_digits() != 1) {
        drop = 0;
        while (drop < out.size() && digit(out[drop])) ++drop;
        out.erase(0, drop);
    }
    if (out.size() > MAX_LENGTH) out.resize(MAX_LENGTH);
    return out;
}

void _clear_cache() { reserved_cache().reset(); }

}  // namespace Orvane::Validate::Username::Core
