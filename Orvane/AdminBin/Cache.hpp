// Orvane::AdminBin::Cache: the answer cache of the older privileged-helper
// interface, one file per call in a private directory of the account's home.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace Orvane::AdminBin::Cache {

// The cache directory below the home directory.
inline constexpr std::string_view CACHE_SUBDIR = ".orvane/adminbin_cache";
// Joins module, function and first argument in a file name.
inline constexpr char NAME_SEPARATOR = '_';
// Longest file-name component kept as it is.
inline constexpr std::size_t MAX_COMPONENT_LENGTH = 64;

// 1 when the entry at `cache_file` is valid: a regular file (not a link)
// with a non-zero size and modification time, modified after
// `newest_check_time` and not in the future. A check time of 0 never
// validates. Never throws.
int check_cache_item(std::time_t newest_check_time, const std::string& cache_file);

// A file-name component for `text`: `text` itself when it is made of
// letters, digits and "._-@+=,", does not begin with a dot and has at most
// MAX_COMPONENT_LENGTH bytes; else "%" and a digest of it, so no
// component can leave the directory or collide with a safe name.
std::string name_component(std::string_view text);

// The cache file name of a call (module, function, first argument).
std::string cache_file_name(std::string_view module, std::string_view function, std::string_view first_arg);

}  // namespace Orvane::AdminBin::Cache
