#include "platform/Orvane/Config/OvConfGuard/CORE.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <set>
#include <string_view>

#include "Orvane/Config/OvConfGuard.hpp"
#include "Orvane/ConfigFiles.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Write.hpp"
#include "Orvane/HiRes.hpp"
#include "Orvane/JSON.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/SafeFile.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Config::OvConfGuardCore {

namespace {

using json = nlohmann::json;

constexpr mode_t SETTINGS_FILE_MODE = 0644;
constexpr mode_t CACHE_FILE_MODE = 0644;
constexpr std::size_t READ_CHUNK = 65536;

void set(OvConfGuard& g, const std::string& key, const json& value) {
    if (!g.data) g.data = json::object();
    (*g.data)[key] = value;
    g.changes[key] = value;
    g.changed = true;
}

void find_missing_keys(OvConfGuard& g) {
    if (!g.data) g.data = json::object();
    for (const auto& [key, value] : defaults()) {
        auto it = g.data->find(key);
        if (it == g.data->end() || it->is_null()) set(g, key, value);
    }
}

bool plain_absolute_path(const json& v) {
    if (!v.is_string()) return false;
    const auto& s = v.get_ref<const std::string&>();
    return !s.empty() && s.front() == '/' && s.find_first_of(std::string_view("\0\n\r", 3)) == std::string::npos;
}

void validate_keys(OvConfGuard& g) {
    if (!g.data) return;
    for (const char* key : SWITCHES) {
        const json& v = (*g.data)[key];
        if (v == "0" || v == "1") continue;
        set(g, key, Value::is_true(v) ? "1" : "0");
    }
    if (!plain_absolute_path((*g.data)["docroot"])) set(g, "docroot", defaults().at("docroot"));
}

std::string line_of(const std::string& key, const json& value) {
    return value.is_null() ? key : key + "=" + Value::to_text(value);
}

bool is_comment(std::string_view line) {
    for (char c : line) {
        if (c == '#') return true;
        if (c != ' ' && c != '\t' && c != '\f' && c != '\v') return false;
    }
    return false;
}

// The settings file's text with the changed settings rewritten in place and
// new ones appended; every other line stays as it was.
std::string merged_text(const std::string& old, const json& changes) {
    std::string out;
    std::set<std::string> written;
    std::string_view rest = old;
    while (!rest.empty()) {
        const auto nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl == std::string_view::npos ? rest.size() : nl + 1);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        std::string_view body = line;
        std::string_view ending;
        if (body.ends_with("\r\n")) {
            ending = "\r\n";
        } else if (body.ends_with("\n")) {
            ending = "\n";
        }
        body.remove_suffix(ending.size());
        if (!is_comment(body)) {
            const std::string key(body.substr(0, body.find('=')));
            if (auto it = changes.find(key); it != changes.end()) {
                out += line_of(key, *it);
                out += ending.empty() ? std::string_view("\n") : ending;
                written.insert(key);
                continue;
            }
        }
        out += line;
    }
    if (!out.empty() && out.back() != '\n') out += '\n';
    for (const auto& [key, value] : changes.items())
        if (!written.count(key)) out += line_of(key, value) + "\n";
    return out;
}

std::string read_all(int fd) {
    std::string text;
    char buf[READ_CHUNK];
    off_t at = 0;
    for (;;) {
        ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Exception::IO::FileReadError(Exception::Fields{{"error", errno}});
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
    return text;
}

bool save(OvConfGuard& g) {
    if (!g.is_locked || !g.fh || !g.data) {
        Debug::log_warn("The server settings were not saved: the settings file “" + g.path + "” is not locked.");
        return false;
    }
    for (const auto& [key, value] : g.changes.items()) {
        const std::string line = line_of(key, value);
        if (key.empty() || key.find('=') != std::string::npos ||
            line.find_first_of(std::string_view("\0\n\r", 3)) != std::string::npos) {
            Debug::log_warn("The server settings were not saved: the setting “" + key +
                            "” cannot be written as one line.");
            return false;
        }
    }
    try {
        const std::string text = merged_text(read_all(g.fh.get()), g.changes);
        FileUtils::Write::overwrite(g.path, text, SETTINGS_FILE_MODE);
    } catch (const std::exception& e) {
        Debug::log_warn("The server settings file “" + g.path + "” could not be saved: " + Exception::get_string(e));
        return false;
    }
    g.changes = json::object();
    g.changed = false;
    return true;
}

void log_missing_values(OvConfGuard& g) {
    std::string keys;
    for (const auto& [key, value] : g.changes.items()) keys += (keys.empty() ? "" : ", ") + key;
    if (!keys.empty()) Debug::log_info("The server settings were completed with defaults: " + keys + ".");
}

void notify_missing_file(OvConfGuard& g) {
    if (OvConfGuard::SENDING_MISSING_FILE_NOTICE) return;
    OvConfGuard::SENDING_MISSING_FILE_NOTICE = 1;
    Debug::log_warn("The server settings file “" + g.path + "” was missing; it was created with the defaults.");
    OvConfGuard::SENDING_MISSING_FILE_NOTICE = 0;
}

void notify_and_save_if_changed(OvConfGuard& g) {
    if (g.is_missing) notify_missing_file(g);
    if (!g.changed) return;
    log_missing_values(g);
    save(g);
}

void abort(OvConfGuard& g) {
    g.changes = json::object();
    g.changed = false;
    if (g.is_locked && g.lock && g.pid == ::getpid()) SafeFile::safeclose(g.fh, &*g.lock);
    g.lock.reset();
    g.fh.reset();
    g.is_locked = false;
}

void update_cache(OvConfGuard& g) {
    if (!g.data) return;
    auto st = HiRes::stat(g.path);
    if (!st) return;
    if (!g.changed && OvConfGuard::_cache_is_valid(st->mtime)) return;
    const struct timespec when = {static_cast<time_t>(std::floor(st->mtime)) + 1, 0};
    FileUtils::Write::Options o;
    o.permissions = CACHE_FILE_MODE;
    o.before_installation = [&](int fd) {
        const struct timespec times[2] = {when, when};
        if (::futimens(fd, times) != 0) throw Exception::IO::UtimeError(Exception::Fields{{"error", errno}});
    };
    const std::string cache = ConfigFiles::orvane_config_cache_file_path();
    try {
        FileUtils::Write::overwrite(cache, JSON::Dump(*g.data), o);
    } catch (const std::exception& e) {
        Debug::log_warn("The server settings cache “" + cache + "” could not be written: " + Exception::get_string(e));
    }
}

std::string server_locale(OvConfGuard& g) {
    if (g.data) {
        const json& v = (*g.data)["server_locale"];
        if (Value::is_true(v)) return Value::to_text(v);
    }
    return DEFAULT_SERVER_LOCALE;
}

const bool registered = Registry::add({OvConfGuard::CORE_MODULE,
                                       {},
                                       {},
                                       OvConfGuardCoreInterface{
                                           .set = set,
                                           .find_missing_keys = find_missing_keys,
                                           .validate_keys = validate_keys,
                                           .notify_and_save_if_changed = notify_and_save_if_changed,
                                           .log_missing_values = log_missing_values,
                                           .notify_missing_file = notify_missing_file,
                                           .save = save,
                                           .abort = abort,
                                           ._update_cache = update_cache,
                                           ._server_locale = server_locale,
                                       }});

}  // namespace

const std::map<std::string, std::string>& defaults() {
    static const std::map<std::string, std::string> table = {
        {"acctrevive", "1"}, {"acctrevive_sub", "1"}, {"invite_sub", "1"},
        {"docroot", "/var/www/html"}, {"proxysubdomains", "1"},
    };
    return table;
}

}  // namespace Orvane::Config::OvConfGuardCore
