/*
 * Each getter copies its header constant into a new string. None of them looks at the file system,
 * so a path may name something that does not exist.
 */
#include "Orvane/Locale/Utils/Paths.hpp"

namespace Orvane::Locale::Utils::Paths {

std::string get_locale_database_root() { return std::string(LOCALE_DATABASE_ROOT); }
std::string get_locale_yaml_root() { return std::string(LOCALE_YAML_ROOT); }
std::string get_locale_yaml_local_root() { return std::string(LOCALE_YAML_LOCAL_ROOT); }
std::string get_legacy_lang_root() { return std::string(LEGACY_LANG_ROOT); }
std::string get_legacy_lang_cache_root() { return std::string(LEGACY_LANG_CACHE_ROOT); }
std::string get_i_locales_config_path() { return std::string(I_LOCALES_CONFIG_PATH); }
std::string get_custom_whitelist_path() { return std::string(CUSTOM_WHITELIST_PATH); }

}  // namespace Orvane::Locale::Utils::Paths
