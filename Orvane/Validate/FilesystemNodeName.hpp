// Orvane::Validate::FilesystemNodeName: whether a name can stand as one
// component of a path (a file or directory name inside a known directory).
//
// Refused: the empty name, "." and "..", names longer than 255 bytes, and
// names holding '/' or NUL. Callers check every outside-supplied name with it
// before they build a path from it.
#pragma once

#include <string_view>

namespace Orvane::Validate::FilesystemNodeName {

inline constexpr std::size_t MAX_LENGTH = 255;

// 1, or throws: Exception::Empty for an empty name; Validate::InvalidNodeName
// carrying the name for ".", "..", an over-long name (with the limit) and a
// name with '/' or NUL (with the character).
int validate_or_die(std::string_view name);

// True when validate_or_die passes. Never throws.
bool is_valid(std::string_view name);

}  // namespace Orvane::Validate::FilesystemNodeName
