// Orvane::PwCache::PwFile: single-line lookups in any colon-separated file of
// the passwd(5) shape.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Orvane::PwCache::PwFile {

// The fields of the line whose first field is `key` (case-insensitive when
// `case_flag` is 1); empty when there is none or the file cannot be opened.
// Never throws.
std::vector<std::string> get_line_from_pwfile(const std::string& path, std::string_view key, int case_flag = 0);

// Field `position` of the line whose first field is `key`; nullopt when there
// is no such line (or field). Never throws.
std::optional<std::string> get_keyvalue_from_pwfile(const std::string& path, std::size_t position,
                                                    std::string_view key);

}  // namespace Orvane::PwCache::PwFile
