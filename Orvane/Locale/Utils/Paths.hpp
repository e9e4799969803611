// Orvane::Locale::Utils::Paths: where lexicons live.
//
// Each function gives the production absolute path; resolve it through
// Orvane::Paths before touching the file system.
#pragma once

#include <string>
#include <string_view>

namespace Orvane::Locale::Utils::Paths {

// The compiled lexicons: one CDB file per language tag ("de.cdb"), and per
// reseller and tag ("<reseller>.de.cdb").
inline constexpr std::string_view LOCALE_DATABASE_ROOT = "/var/orvane/locale";
// The lexicon sources that the installation ships: one YAML file per tag.
inline constexpr std::string_view LOCALE_YAML_ROOT = "/usr/local/orvane/share/locale";
// Local additions to the sources, one YAML file per tag.
inline constexpr std::string_view LOCALE_YAML_LOCAL_ROOT = "/var/orvane/locale.local";
// Old-style language files, and their cache.
inline constexpr std::string_view LEGACY_LANG_ROOT = "/usr/local/orvane/lang";
inline constexpr std::string_view LEGACY_LANG_CACHE_ROOT = "/var/orvane/lang.cache";
// The configuration of locales added by the provider.
inline constexpr std::string_view I_LOCALES_CONFIG_PATH = "/var/orvane/i_locales.yaml";
// Further formatting method names that bracket groups may call, one a line.
inline constexpr std::string_view CUSTOM_WHITELIST_PATH = "/var/orvane/maketext_whitelist";

std::string get_locale_database_root();
std::string get_locale_yaml_root();
std::string get_locale_yaml_local_root();
std::string get_legacy_lang_root();
std::string get_legacy_lang_cache_root();
std::string get_i_locales_config_path();
std::string get_custom_whitelist_path();

}  // namespace Orvane::Locale::Utils::Paths
