// Orvane::FileLookup: the value stored under a key in a file of
// "key: value" lines (domain maps and the like).
#pragma once

#include <optional>
#include <string>

namespace Orvane::FileLookup {

// Bytes read at a time.
inline constexpr std::size_t READ_BUFFER = 4194304;

// The value of the first line that holds `key` (or "www." + key; a key that
// begins with "www." loses it first) before its first ':', after optional
// white space; commented lines ('#' first) are skipped. The value is the
// rest of the line with carriage returns removed, a trailing comment
// (white space, '#', the rest) cut and white space trimmed. The key is
// compared literally. Nothing when the file does not exist or no line holds
// the key.
// Throws Exception::IO::FileOpenError (path, mode, error) on other open
// errors, IO::FileReadError, and Exception::InvalidParameter for an empty key
// or one with a line break, ':' or NUL.
std::optional<std::string> filelookup(const std::string& path, const std::string& key);

}  // namespace Orvane::FileLookup
