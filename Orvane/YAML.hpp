// Orvane::YAML: YAML documents to and from the panel's data (nlohmann::json).
//
// Reading follows the panel's YAML reader with implicit typing off: every
// scalar loads as text ("1", "true" and "null" stay texts), only "~" and an
// empty value load as null; tags are ignored (a mapping tagged with a class
// name is plain data); anchors and aliases copy the anchored value. Of a
// text with several documents, the first is read. Hostile input is bounded:
// nesting deeper than MAX_DEPTH and documents that expand (through
// aliases) to more than MAX_NODES values are refused.
//
// Writing gives block-style YAML that the panel's reader loads back to the
// same data: "--- " first, mapping keys sorted by their bytes, two-space
// indentation, texts plain when that is unambiguous and quoted otherwise
// (double quotes with escapes for control characters), null as "~", JSON
// booleans as 1 and 0. Bytes that are not valid UTF-8 are written through
// unchanged, so dumping never throws.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Orvane/Exception.hpp"

namespace Orvane::Exception {
// A YAML text could not be read (field "error": what and where, never the text).
ORVANE_EXCEPTION_CLASS(YAMLParseError, Error, "YAMLParseError");
}  // namespace Orvane::Exception

namespace Orvane::YAML {

using json = nlohmann::json;

inline constexpr std::size_t MAX_LOAD_LENGTH = 65535;
inline constexpr std::size_t MAX_PRIV_LOAD_LENGTH = 4194304;
inline constexpr int MAX_DEPTH = 512;
inline constexpr std::size_t MAX_NODES = 1000000;

// The first document of `text` (null when there is none).
// Throws Exception::YAMLParseError.
json Load(std::string_view text);

// The first document of the file at `path`. Throws Exception::Empty (name =
// path) for a missing or empty file, Exception::IO::FileOpenError (path,
// error) when it cannot be opened, Exception::IO::FileReadError, and
// Exception::YAMLParseError.
json LoadFile(const std::string& path);
// The same from an open descriptor, at most `limit` bytes (0 = all).
json LoadFile(int fd, std::size_t limit = 0);
// LoadFile with the limit MAX_LOAD_LENGTH (a path is read whole).
json SafeLoadFile(const std::string& path);
json SafeLoadFile(int fd);

// The YAML text of `data`. Never throws (but std::bad_alloc).
std::string Dump(const json& data);
std::string SafeDump(const json& data);

// Writes the text to an open descriptor, or replaces the file at `path`
// through a temporary file and a rename (an existing file keeps its mode, and
// its owner as root). Return true on success; false with errno set.
bool DumpFile(int fd, const json& data) noexcept;
bool DumpFile(const std::string& path, const json& data) noexcept;

}  // namespace Orvane::YAML
