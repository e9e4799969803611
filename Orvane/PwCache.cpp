#include "Orvane/PwCache.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

#include "Orvane/AcctUtils/Hooks.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache/Find.hpp"
#include "Orvane/PwCache/Helpers.hpp"

namespace Orvane::PwCache {
namespace {

constexpr int NAME_FIELD = 0;
constexpr int UID_FIELD = 2;
constexpr const char* SUPERUSER = "root";
// Entries under these keys are served without checking the files' times.
constexpr std::array<std::string_view, 7> FIXED_KEYS = {"2:0",      "2:99",     "0:root",       "0:nobody",
                                                         "0:mail",   "0:orvane", "0:orvanelogin"};

bool is_fixed_key(std::string_view key) {
    for (auto k : FIXED_KEYS)
        if (k == key) return true;
    return false;
}

std::optional<std::int64_t> parse_int(std::string_view s) {
    std::int64_t v = 0;
    if (s.empty()) return std::nullopt;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<std::int64_t> mtime_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<std::int64_t>(st.st_mtime);
}

std::optional<Entry> entry_from_fields(const std::vector<std::string>& f) {
    if (f.size() < 4) return std::nullopt;
    auto uid = parse_int(f[2]);
    auto gid = parse_int(f[3]);
    if (!uid || !gid || *uid < 0 || *gid < 0 || *uid > 0xfffffffeLL || *gid > 0xfffffffeLL) return std::nullopt;
    Entry e;
    e.name = f[0];
    e.passwd = e.passwd_field = f[1];
    e.uid = static_cast<uid_t>(*uid);
    e.gid = static_cast<gid_t>(*gid);
    if (f.size() > 4) e.gecos = f[4];
    if (f.size() > 5) e.dir = f[5];
    if (f.size() > 6) e.shell = f[6];
    return e;
}

// Scans one file; warns when it cannot be opened.
struct FileScan {
    bool opened = false;
    std::vector<std::string> fields;
    std::int64_t mtime = 0;
};

FileScan scan_file(const std::string& path, int field, std::string_view value) {
    FileScan out;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        Helpers::warn("Could not open “" + path + "” for reading: " + std::strerror(errno));
        return out;
    }
    out.opened = true;
    struct stat st {};
    if (::fstat(fd, &st) == 0) out.mtime = static_cast<std::int64_t>(st.st_mtime);
    auto scan = Find::scan_pw_file(fd, field, value);
    if (scan.error) Helpers::warn("Could not read “" + path + "”: " + std::strerror(scan.error));
    out.fields = std::move(scan.fields);
    ::close(fd);
    return out;
}

std::optional<Entry> read_passwd(int field, std::string_view value) {
    FileScan pw = scan_file(Helpers::passwd_file(), field, value);
    if (!pw.opened || pw.fields.empty()) return std::nullopt;
    auto e = entry_from_fields(pw.fields);
    if (!e) return std::nullopt;
    e->passwd_mtime = e->shadow_mtime = pw.mtime;
    return e;
}

std::optional<Entry> read_entry(int field, const std::string& value, bool read_shadow) {
    if (!Find::is_searchable(value)) return std::nullopt;
    std::optional<Entry> e;
    // uid 0 is the superuser's, whatever other account shares it.
    if (field == UID_FIELD && value == "0") {
        e = read_passwd(NAME_FIELD, SUPERUSER);
        if (e && e->uid != 0) e.reset();
    }
    if (!e) e = read_passwd(field, value);
    if (!e || !read_shadow) return e;

    std::string shadow = Helpers::shadow_file();
    FileScan sh = scan_file(shadow, NAME_FIELD, e->name);
    if (!sh.opened) return e;
    e->shadow_read = true;
    e->shadow_mtime = sh.mtime;
    if (sh.fields.empty()) {
        Helpers::warn("The account “" + e->name + "” has no entry in “" + shadow + "”.");
        return e;
    }
    e->passwd = sh.fields.size() > 1 ? sh.fields[1] : "";
    e->expire = sh.fields.size() > 5 ? parse_int(sh.fields[5]).value_or(-1) : -1;
    e->change = sh.fields.size() > 2 ? parse_int(sh.fields[2]).value_or(-1) : -1;
    return e;
}

void store(const Entry& e) {
    CacheEntry c{e.passwd_mtime, e.shadow_mtime, e};
    Cache::store("0:" + e.name, c);
    if (e.uid != 0 || e.name == SUPERUSER) Cache::store("2:" + std::to_string(e.uid), std::move(c));
}

std::optional<Entry> from_library(const passwd* pw) {
    if (!pw) return std::nullopt;
    Entry e;
    e.name = pw->pw_name ? pw->pw_name : "";
    e.passwd = e.passwd_field = pw->pw_passwd ? pw->pw_passwd : "";
    e.uid = pw->pw_uid;
    e.gid = pw->pw_gid;
    e.gecos = pw->pw_gecos ? pw->pw_gecos : "";
    e.dir = pw->pw_dir ? pw->pw_dir : "";
    e.shell = pw->pw_shell ? pw->pw_shell : "";
    e.expire = DUMMY_PW_RETURNS[0];
    e.change = DUMMY_PW_RETURNS[1];
    e.passwd_mtime = DUMMY_PW_RETURNS[2];
    e.shadow_mtime = DUMMY_PW_RETURNS[3];
    return e;
}

std::optional<Entry> library_lookup(int field, const std::string& value) {
    std::vector<char> buf(16384);
    passwd pw {};
    passwd* out = nullptr;
    int rc = field == NAME_FIELD
                 ? ::getpwnam_r(value.c_str(), &pw, buf.data(), buf.size(), &out)
                 : ::getpwuid_r(static_cast<uid_t>(std::stoul(value)), &pw, buf.data(), buf.size(), &out);
    if (rc != 0) return std::nullopt;
    return from_library(out);
}

bool use_library(const std::string& key) {
    if (!Paths::is_real_root() || ::geteuid() == 0 || Helpers::istied()) return false;
    if (Cache::get_cache().contains(key)) return false;
    try {
        return AcctUtils::Hooks::get().nscd_is_running();
    } catch (...) {
        return false;
    }
}

// The entry as a caller that gets no hash sees it.
Entry without_hash(Entry e) {
    e.passwd = e.passwd_field;
    return e;
}

std::optional<Entry> lookup(int field, const std::string& value, bool want_hash) {
    if (!Find::is_searchable(value)) return std::nullopt;
    if (field == UID_FIELD && !is_uid_text(value)) return std::nullopt;
    std::string key = std::to_string(field) + ":" + value;

    if (use_library(key)) return library_lookup(field, value);

    if (Helpers::istied()) {
        auto provider = *Helpers::tiedto();
        auto hit = provider ? provider(key) : std::nullopt;
        if (!hit) return std::nullopt;
        return hit->contents;
    }

    bool read_shadow = want_hash && ::geteuid() == 0;
    const auto& cache = Cache::get_cache();
    if (auto it = cache.find(key); it != cache.end()) {
        const CacheEntry& c = it->second;
        if (!read_shadow || c.contents.shadow_read) {
            auto served = [&] { return read_shadow ? c.contents : without_hash(c.contents); };
            if (is_fixed_key(key)) return served();
            auto pw_time = mtime_of(Helpers::passwd_file());
            std::optional<std::int64_t> sh_time = read_shadow ? mtime_of(Helpers::shadow_file()) : std::nullopt;
            bool stale = (sh_time && *sh_time != c.hcachetime) || (pw_time && *pw_time != c.cachetime);
            if (!stale) return served();
            Cache::clear();
        }
    }

    auto e = read_entry(field, value, read_shadow);
    if (e) store(*e);
    return e;  // read_entry fetched the hash only when read_shadow
}

std::optional<std::string> uid_text_of(uid_t uid) { return std::to_string(uid); }

PasswdlessBuilder& builder() {
    static PasswdlessBuilder b;
    return b;
}

}  // namespace

bool is_uid_text(std::string_view text) {
    if (text.empty() || text.size() > 10) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return std::stoull(std::string(text)) <= 0xfffffffeULL;
}

std::optional<Entry> getpwnam(std::string_view name) { return lookup(NAME_FIELD, std::string(name), true); }
std::optional<Entry> getpwuid(uid_t uid) { return lookup(UID_FIELD, std::to_string(uid), true); }
std::optional<Entry> getpwuid(std::string_view uid) { return lookup(UID_FIELD, std::string(uid), true); }
std::optional<Entry> getpwnam_noshadow(std::string_view name) { return lookup(NAME_FIELD, std::string(name), false); }
std::optional<Entry> getpwuid_noshadow(uid_t uid) { return lookup(UID_FIELD, std::to_string(uid), false); }
std::optional<Entry> getpwuid_noshadow(std::string_view uid) { return lookup(UID_FIELD, std::string(uid), false); }

std::optional<uid_t> getpwnam_uid(std::string_view name) {
    auto e = getpwnam_noshadow(name);
    if (!e) return std::nullopt;
    return e->uid;
}

std::optional<std::string> getpwuid_name(uid_t uid) {
    auto e = getpwuid_noshadow(uid);
    if (!e) return std::nullopt;
    return e->name;
}

std::optional<std::string> gethomedir(std::string_view arg) {
    std::string key(arg);
    auto& homes = Cache::mutable_homedir_cache();
    if (auto it = homes.find(key); it != homes.end() && !it->second.empty()) return it->second;
    auto e = is_uid_text(arg) ? getpwuid_noshadow(arg) : getpwnam_noshadow(arg);
    if (!e) return std::nullopt;
    // The lookup may have cleared the maps; store afresh.
    Cache::mutable_homedir_cache()[key] = e->dir;
    return e->dir;
}

std::optional<std::string> gethomedir(uid_t uid) { return gethomedir(*uid_text_of(uid)); }
std::optional<std::string> gethomedir() { return gethomedir(::geteuid()); }

std::optional<std::string> getusername(uid_t uid) { return getpwuid_name(uid); }
std::optional<std::string> getusername() { return getusername(::geteuid()); }

void set_passwdless_builder(PasswdlessBuilder b) { builder() = std::move(b); }

nlohmann::json init_passwdless_pwcache(const nlohmann::json& args) {
    if (!builder())
        throw Exception::ModuleLoadError(
            {{"module", "Orvane::PwCache::Build"}, {"error", "The component is not installed."}});
    return builder()(args);
}

}  // namespace Orvane::PwCache
