// Orvane::Themes::Get: the panel's installed themes, and whether an
// account's theme can be used.
//
// A theme is a folder of the panel's (or webmail's) theme directory under the
// installation root whose entry file is the theme's folder followed by
// ENTRY_FILE_BASE and one of THEME_FILE_EXT_SORT_ORDER. The installed themes
// are known without looking; retired themes never count, and neither do the
// values that account data sometimes holds by mistake (single letters,
// yes/no words).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Orvane::Themes::Get {

// The theme directories of the panel and of webmail (resolved under the
// installation root).
inline constexpr std::string_view ORVANE_THEMES_DIR = "/usr/local/orvane/base/frontend";
inline constexpr std::string_view WEBMAIL_THEMES_DIR = "/usr/local/orvane/base/webmail";
// The installed themes: the panel's theme and the login theme.
inline constexpr std::string_view ORVANE_DISTRIBUTED_THEMES[] = {"basic", "lantern"};
// The installed login theme (the default of Orvane::LoginTheme).
inline constexpr std::string_view DISTRIBUTED_LOGIN_THEME = "lantern";
// Retired themes, and values that are never themes.
inline constexpr std::string_view EOL_THEMES[] = {
    "classic", "legacy", "mono", "retro",  // retired themes
    "0", "1", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
    "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "yes", "Yes", "YES", "no", "No", "NO"};
// A theme's entry file: <theme>/ENTRY_FILE_BASE<extension>, extensions in
// this order.
inline constexpr std::string_view ENTRY_FILE_BASE = "index";
inline constexpr std::string_view THEME_FILE_EXT_SORT_ORDER[] = {".html.tt", ".tt", ".html"};

// The installed themes, sorted and reversed.
std::vector<std::string> get_list();
// True when the theme is one of the installed ones.
bool is_distributed_theme(std::string_view theme);
// True when the theme is retired (or is one of the never-theme values).
bool theme_has_reached_eol(std::string_view theme);
// 0 for an empty name; 1 for an installed theme; 0 for a name holding "..",
// "/" or a line end, or a retired one; else whether it has an entry file.
int is_usable_theme(std::string_view theme);
// The theme's entry file relative to the theme directory of the application
// (default: the current one, else the panel): webmail names use the webmail
// directory, others the panel's. Nothing when no entry file exists (or the
// name could leave the directory).
std::optional<std::string> get_theme_entry_url(std::string_view theme, std::string_view appname = {});
// The default webmail theme of the panel's configuration object
// ("Orvane::Conf"), the panel's default theme when it cannot be asked.
std::string webmail_default_theme();
// The panel's default theme (Orvane::Config::Constants::DEFAULT_ORVANE_THEME).
std::string orvane_default_theme();

}  // namespace Orvane::Themes::Get
