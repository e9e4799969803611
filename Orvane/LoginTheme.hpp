// Orvane::LoginTheme: the look of the pages before login, and the files of
// a login theme.
//
// The request's login theme comes from the query string's `login_theme`,
// else the `login_theme` cookie, else the server setting
// `default_login_theme`, else DEFAULT_LOGIN_THEME; every name is validated,
// and a theme whose directory is missing gives the default.
//
// A login theme's files lie below LOGIN_THEME_DIR of the document root: the
// theme's own in a subdirectory named after the theme, the common ones in
// LOGIN_THEME_DIR itself. A document is looked up most specific first:
//
//   LOGIN_THEME_DIR/<theme>/<name>_<application><ext>
//   LOGIN_THEME_DIR/<theme>/<name><ext>
//   LOGIN_THEME_DIR/<name>_<application><ext>
//   LOGIN_THEME_DIR/<name><ext>
//
// Document roots are production paths (resolved through Orvane::Paths).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Orvane::LoginTheme {

// The panel's document root.
inline constexpr std::string_view DOCROOT = "/usr/local/orvane/base";
// The login themes' directory, as a URL below the document root.
inline constexpr std::string_view LOGIN_THEME_DIR = "/unprotected/login";
// Joins a document name and the application name.
inline constexpr char APP_SEPARATOR = '_';
// The extension of a document given without one (get_login_url).
inline constexpr std::string_view DEFAULT_DOCEXT = "html";
// The environment variable that carries the chosen theme.
inline constexpr const char* LOGIN_THEME_ENV = "LOGIN_THEME";
// The query field and cookie that choose a theme, and the server setting.
inline constexpr std::string_view LOGIN_THEME_PARAM = "login_theme";
inline constexpr std::string_view DEFAULT_LOGIN_THEME_SETTING = "default_login_theme";

// The installed login theme (Orvane::Themes::Get::DISTRIBUTED_LOGIN_THEME).
const std::string& DEFAULT_LOGIN_THEME();

// The request's login theme (see above), worked out once per process and
// stored in LOGIN_THEME. Never throws (a failure to read the settings
// counts as no setting).
std::string get_login_theme();
// The validated theme of the LOGIN_THEME environment variable, when it is
// set and its directory exists.
std::optional<std::string> get_env_login_theme();
// Forgets the theme worked out by get_login_theme.
void _reset();

// The validated `login_theme` of the query string (QUERY_STRING by
// default), URI-decoded when it holds escapes; nothing when absent or
// refused.
std::optional<std::string> get_query_login_theme(std::optional<std::string_view> query_string = std::nullopt);

// The name with surrounding white space trimmed; nothing when it holds a
// character other than letters, digits, "_", "-", "." and white space, holds
// "..", or is ".".
std::optional<std::string> normalize_and_validate_login_theme(std::string_view name);

// What a lookup is given. Unless allow_slash_in_docname is set, a "/" in
// any of appname, logintheme, docext or docname refuses the lookup; a ".."
// in any of them always does. An empty docroot means DOCROOT; an empty
// appname skips the application's candidates.
struct LookupArgs {
    std::string docname{};
    std::string docext{};
    std::string docroot{};
    std::string appname{};
    std::string logintheme{};
    bool allow_slash_in_docname = false;
};

// The URL (below the document root) of the first candidate that exists,
// with the document root; nothing when none does or the lookup is refused.
std::optional<std::pair<std::string, std::string>> _get_login_url(const LookupArgs& args);
// The found file's path on this system (the resolved document root followed
// by the URL), or nothing.
std::optional<std::string> getloginfile(const LookupArgs& args);
// The URL of a document of the current login theme and application: `file`
// is split at its last "." into name and extension (DEFAULT_DOCEXT when it
// has none); slashes are allowed in the name. Nothing when not found.
std::optional<std::string> get_login_url(std::string_view file);

}  // namespace Orvane::LoginTheme
