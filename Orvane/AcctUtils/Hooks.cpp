#include "Orvane/AcctUtils/Hooks.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "Orvane/Exception.hpp"
#include "Orvane/Paths.hpp"

namespace Orvane::AcctUtils::Hooks {
namespace {

constexpr const char* HOSTNAME_FILE = "/etc/hostname";

// A name that can stand as one path component.
bool safe_file_name(std::string_view name) {
    if (name.empty() || name.front() == '.' || name.size() > 255) return false;
    return name.find_first_of(std::string_view("/\0\n\r", 4)) == std::string_view::npos;
}

std::optional<std::string> read_small_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::string out;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

std::string trim_lower(std::string_view v) {
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.remove_suffix(1);
    std::string out(v);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool digits_after(std::string_view key, std::string_view prefix) {
    if (key.size() <= prefix.size() || key.substr(0, prefix.size()) != prefix) return false;
    return std::all_of(key.begin() + static_cast<long>(prefix.size()), key.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

std::string user_file(const std::string& user) {
    return Paths::resolve(std::string(ORVANE_USERS_DIR) + "/" + user);
}

bool default_has_ovuser_file(const std::string& user) {
    if (!safe_file_name(user)) return false;
    struct stat st {};
    return ::stat(user_file(user).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

bool default_has_readable_ovuser_file(const std::string& user) {
    return default_has_ovuser_file(user) && ::access(user_file(user).c_str(), R_OK) == 0;
}

// NAME=value lines; DNS is the main domain, DNSn the other domains.
std::optional<json> default_loadovuserfile(const std::string& user) {
    if (!safe_file_name(user)) return std::nullopt;
    auto text = read_small_file(user_file(user));
    if (!text) return std::nullopt;
    json data = json::object();
    json domains = json::array();
    std::string_view rest(*text);
    while (!rest.empty()) {
        auto nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        auto first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') continue;
        auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = line.substr(0, eq);
        while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.remove_suffix(1);
        std::string_view value = line.substr(eq + 1);
        if (key == "DNS") {
            data["DOMAIN"] = trim_lower(value);
        } else if (digits_after(key, "DNS")) {
            domains.push_back(trim_lower(value));
        } else {
            data[std::string(key)] = std::string(value);
        }
    }
    data["USER"] = user;
    if (!data.contains("DOMAIN")) data["DOMAIN"] = "";
    std::vector<std::string> list;
    for (const auto& d : domains)
        if (d.get<std::string>() != data["DOMAIN"].get<std::string>()) list.push_back(d.get<std::string>());
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    data["DOMAINS"] = list;
    return data;
}

// name=value lines, '#' comments.
json default_loadovconf() {
    json conf = json::object();
    auto text = read_small_file(Paths::resolve(ORVANE_CONFIG_FILE));
    if (!text) return conf;
    std::string_view rest(*text);
    while (!rest.empty()) {
        auto nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        conf[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
    }
    return conf;
}

std::string default_gethostname() {
    if (!Paths::is_real_root()) {
        auto text = read_small_file(Paths::resolve(HOSTNAME_FILE));
        if (!text) return "";
        auto nl = text->find_first_of("\r\n");
        return trim_lower(std::string_view(*text).substr(0, nl));
    }
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return "";
    return buf;
}

[[noreturn]] void not_loaded(const char* module) {
    throw Exception::ModuleLoadError({{"module", module}, {"error", "The component is not installed."}});
}

Hooks& current() {
    static Hooks h = defaults();
    return h;
}

}  // namespace

Hooks defaults() {
    Hooks h;
    h.has_ovuser_file = default_has_ovuser_file;
    h.has_readable_ovuser_file = default_has_readable_ovuser_file;
    h.loadovuserfile = default_loadovuserfile;
    h.loadovconf = default_loadovconf;
    h.gethostname = default_gethostname;
    h.nscd_is_running = [] {
        if (!Paths::is_real_root()) return false;
        struct stat st {};
        return ::stat("/var/run/nscd/socket", &st) == 0 && S_ISSOCK(st.st_mode);
    };
    h.adminbin_call = [](const std::string&, const std::string&, const std::string&, const json&) -> json {
        not_loaded("Orvane::AdminBin::Call");
    };
    h.in_transfer_mode = [] { return false; };
    h.loaduserdomains = [](bool) -> StringMap { not_loaded("Orvane::Config::LoadUserDomains"); };
    h.get_system_user = [](const std::string&) -> std::string { not_loaded("Orvane::AcctUtils::Lookup"); };
    h.dns_zone_exists = [](const std::string&) -> bool { not_loaded("Orvane::DnsUtils::AskDnsAdmin"); };
    h.get_mtime_team_config = [](const std::string&) { return 0.0; };
    h.get_max_team_feature_mtime = [](const std::string&, const std::string&) { return 0.0; };
    h.load_team_featurelist = [](const std::string&, const std::string&,
                                 const std::string&) -> std::optional<StringMap> { return std::nullopt; };
    return h;
}

const Hooks& get() { return current(); }

const Hooks& set(const Hooks& h) {
    Hooks& c = current();
    auto take = [](auto& dst, const auto& src) {
        if (src) dst = src;
    };
    take(c.has_ovuser_file, h.has_ovuser_file);
    take(c.has_readable_ovuser_file, h.has_readable_ovuser_file);
    take(c.loadovuserfile, h.loadovuserfile);
    take(c.loadovconf, h.loadovconf);
    take(c.gethostname, h.gethostname);
    take(c.nscd_is_running, h.nscd_is_running);
    take(c.adminbin_call, h.adminbin_call);
    take(c.in_transfer_mode, h.in_transfer_mode);
    take(c.loaduserdomains, h.loaduserdomains);
    take(c.get_system_user, h.get_system_user);
    take(c.dns_zone_exists, h.dns_zone_exists);
    take(c.get_mtime_team_config, h.get_mtime_team_config);
    take(c.get_max_team_feature_mtime, h.get_max_team_feature_mtime);
    take(c.load_team_featurelist, h.load_team_featurelist);
    return c;
}

void reset() { current() = defaults(); }

}  // namespace Orvane::AcctUtils::Hooks
