// Orvane::PwCache::Find: the block-wise scan of a colon-separated system file
// (passwd(5), shadow(5), group(5) and files of the same shape).
//
// The file is read in blocks of PW_CHUNK_SIZE bytes and each block is
// searched with substring searches; only the matching line is split. A
// searched value that holds ':', CR, LF or NUL never matches (it could span
// fields or lines).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Orvane::PwCache::Find {

inline constexpr std::size_t PW_CHUNK_SIZE = 131072;

// True when `value` can be searched for: not empty, and free of ':', CR, LF
// and NUL.
bool is_searchable(std::string_view value);

// The outcome of a scan: the fields of the first matching line (trailing
// empty fields dropped; empty when nothing matched) and the errno of a
// failed read (0 when the whole file was read or a match was found first).
struct Scan {
    std::vector<std::string> fields;
    int error = 0;
};

// Reads `fd` from its current offset for the first line whose field number
// `field` (0-based) equals `value`; with `fold_case`, compared in lower case.
// Never throws.
Scan scan_pw_file(int fd, int field, std::string_view value, bool fold_case = false);

// The fields of the first matching line, or an empty list (also on a read
// error). `case_flag` 1 compares in lower case; any other value exactly.
std::vector<std::string> field_with_value_in_pw_file(int fd, int field, std::string_view value, int case_flag = 0);

}  // namespace Orvane::PwCache::Find
