#include "Orvane/LoginTheme.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include "Orvane/App.hpp"
#include "Orvane/Config/LoadOvConf.hpp"
#include "Orvane/Cookies.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Encoder/URI.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/StringFunc/Trim.hpp"
#include "Orvane/Themes/Get.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::LoginTheme {

namespace {

std::optional<std::string>& cached_theme() {
    static std::optional<std::string> theme;
    return theme;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool is_dir(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool theme_dir_exists(std::string_view theme) {
    return is_dir(Paths::resolve(std::string(DOCROOT) + std::string(LOGIN_THEME_DIR) + "/" + std::string(theme)));
}

bool allowed_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ' ' ||
           c == '\t' || c == '\r' || c == '\n';
}

// The theme when it is valid and either the default or an existing one.
std::optional<std::string> usable(std::optional<std::string> theme) {
    if (!theme || theme->empty()) return std::nullopt;
    if (*theme != DEFAULT_LOGIN_THEME() && !theme_dir_exists(*theme)) return std::nullopt;
    return theme;
}

std::optional<std::string> setting_theme() {
    try {
        const auto& conf = Config::LoadOvConf::loadovconf_not_copy();
        if (!conf.is_object()) return std::nullopt;
        auto it = conf.find(std::string(DEFAULT_LOGIN_THEME_SETTING));
        if (it == conf.end()) return std::nullopt;
        return normalize_and_validate_login_theme(Value::to_text(*it));
    } catch (const std::exception& e) {
        Debug::log_warn("The server settings could not be read for the login theme: " +
                        Exception::get_string_no_id(e));
        return std::nullopt;
    }
}

std::string collapse_slashes(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path)
        if (c != '/' || out.empty() || out.back() != '/') out += c;
    return out;
}

}  // namespace

const std::string& DEFAULT_LOGIN_THEME() {
    static const std::string theme(Themes::Get::DISTRIBUTED_LOGIN_THEME);
    return theme;
}

std::string get_login_theme() {
    auto& cached = cached_theme();
    if (cached) return *cached;
    std::optional<std::string> theme = usable(get_query_login_theme());
    if (!theme) {
        const auto& cookies = Cookies::get_cookie_hashref();
        if (auto it = cookies.find(std::string(LOGIN_THEME_PARAM)); it != cookies.end())
            theme = usable(normalize_and_validate_login_theme(it->second));
    }
    if (!theme) theme = usable(setting_theme());
    cached = theme.value_or(DEFAULT_LOGIN_THEME());
    ::setenv(LOGIN_THEME_ENV, cached->c_str(), 1);
    return *cached;
}

std::optional<std::string> get_env_login_theme() {
    const char* value = std::getenv(LOGIN_THEME_ENV);
    if (!value) return std::nullopt;
    return usable(normalize_and_validate_login_theme(value));
}

void _reset() { cached_theme().reset(); }

std::optional<std::string> get_query_login_theme(std::optional<std::string_view> query_string) {
    std::string qs;
    if (query_string) {
        qs = std::string(*query_string);
    } else if (const char* env = std::getenv("QUERY_STRING")) {
        qs = env;
    }
    std::string_view rest = qs;
    while (!rest.empty()) {
        const auto amp = rest.find_first_of("&;");
        std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        const auto eq = pair.find('=');
        if (eq == std::string_view::npos || pair.substr(0, eq) != LOGIN_THEME_PARAM) continue;
        std::string value(pair.substr(eq + 1));
        if (value.find('%') != std::string::npos || value.find('+') != std::string::npos)
            value = Encoder::URI::uri_decode_str(value);
        return normalize_and_validate_login_theme(value);
    }
    return std::nullopt;
}

std::optional<std::string> normalize_and_validate_login_theme(std::string_view name) {
    for (char c : name)
        if (!allowed_char(c)) return std::nullopt;
    std::string theme = StringFunc::Trim::ws_trim(name);
    if (theme.empty() || theme == "." || theme.find("..") != std::string::npos) return std::nullopt;
    if (theme.find_first_of(" \t\r\n") != std::string::npos) return std::nullopt;
    return theme;
}

std::optional<std::pair<std::string, std::string>> _get_login_url(const LookupArgs& a) {
    for (const std::string* part : {&a.appname, &a.logintheme, &a.docext, &a.docname}) {
        if (part->find("..") != std::string::npos || part->find('\0') != std::string::npos) return std::nullopt;
        if (!a.allow_slash_in_docname && part->find('/') != std::string::npos) return std::nullopt;
    }
    // A theme or application name never holds a slash, whatever the document name may.
    if (a.logintheme.find('/') != std::string::npos || a.appname.find('/') != std::string::npos) return std::nullopt;

    std::string docname = a.docname;
    if (!docname.empty() && docname.back() == APP_SEPARATOR) docname.pop_back();
    if (docname.empty()) return std::nullopt;
    const std::string ext = a.docext.empty() ? std::string() : "." + a.docext;
    const std::string docroot = a.docroot.empty() ? std::string(DOCROOT) : a.docroot;
    const std::string dir = std::string(LOGIN_THEME_DIR);
    const std::string app_suffix = a.appname.empty() ? std::string() : std::string(1, APP_SEPARATOR) + a.appname;

    std::vector<std::string> candidates;
    if (!a.logintheme.empty()) {
        if (!a.appname.empty()) candidates.push_back(dir + "/" + a.logintheme + "/" + docname + app_suffix + ext);
        candidates.push_back(dir + "/" + a.logintheme + "/" + docname + ext);
    }
    if (!a.appname.empty()) candidates.push_back(dir + "/" + docname + app_suffix + ext);
    candidates.push_back(dir + "/" + docname + ext);

    const std::string root = Paths::resolve(docroot);
    for (const auto& c : candidates) {
        std::string url = collapse_slashes(c);
        if (exists(collapse_slashes(root + url))) return std::make_pair(url, docroot);
    }
    return std::nullopt;
}

std::optional<std::string> getloginfile(const LookupArgs& args) {
    auto found = _get_login_url(args);
    if (!found) return std::nullopt;
    return collapse_slashes(Paths::resolve(found->second) + found->first);
}

std::optional<std::string> get_login_url(std::string_view file) {
    LookupArgs args;
    const auto slash = file.rfind('/');
    const auto dot = file.rfind('.');
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        args.docname = std::string(file.substr(0, dot));
        args.docext = std::string(file.substr(dot + 1));
    } else {
        args.docname = std::string(file);
        args.docext = std::string(DEFAULT_DOCEXT);
    }
    args.appname = App::appname;
    args.logintheme = get_login_theme();
    args.allow_slash_in_docname = true;
    auto found = _get_login_url(args);
    if (!found) return std::nullopt;
    return found->first;
}

}  // namespace Orvane::LoginTheme
