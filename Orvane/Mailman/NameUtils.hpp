// Orvane::Mailman::NameUtils: how a mailing list's name is formed on disk.
//
// The on-disk name of list@domain is "list_domain"; the domain is the part
// after the last '_'.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Orvane::Mailman::NameUtils {

inline constexpr char SEPARATOR = '_';
inline constexpr std::size_t MIN_NAME_LENGTH = 5;    // longer than 4
inline constexpr std::size_t MAX_NAME_LENGTH = 250;
// Characters no list's local part may hold.
inline constexpr std::string_view FORBIDDEN_LOCAL_PART_CHARS = " \t\r\n/\\\"'`<>|;:,@*?!&$()[]{}%#=+~";

// "local_domain". Throws Exception::MissingParameter for an empty part.
std::string make_name(std::string_view local_part, std::string_view domain);

// (local part, domain) of a full name: 5 to 250 characters, split at the
// last '_', which must stand after the first character and leave at least
// three characters after it; else nothing.
std::optional<std::pair<std::string, std::string>> _parse_name(std::string_view name);
// The same; throws Exception::InvalidParameter naming a name that does not
// split.
std::pair<std::string, std::string> parse_name(std::string_view name);

// A non-empty name without everything up to its last '/', lower-cased and
// with '@' made '_' ("a/Foo@Bar.com" gives "foo_bar.com"); "" stays "".
std::string normalize_name(std::string_view name);

// 1 when the name splits, its local part holds none of
// FORBIDDEN_LOCAL_PART_CHARS and its domain is a valid domain name; else 0.
int is_valid_name(std::string_view name);

}  // namespace Orvane::Mailman::NameUtils
