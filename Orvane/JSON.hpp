// Orvane::JSON: the one place where data becomes JSON text and back.
//
// Data is nlohmann::json. The reader and writer are the library's own,
// written to the forms the panel's files and peers already use:
//
//  * Writers give compact text ("{"a":[1,2]}") or the pretty form, byte for
//    byte as the panel has always written it: three-space indentation,
//    "key" : value, and a final newline. Object keys always come out sorted
//    by their bytes (nlohmann::json keeps objects ordered that way), so the
//    canonical writers give the same text as the plain ones. Strings are
//    written as UTF-8 with only '"', '\\' and control characters escaped;
//    floating-point numbers with 15 significant digits (3.0 is "3",
//    1e20 "1e+20"), non-finite ones as null. Text that is not valid UTF-8
//    never makes a writer throw: its bytes are written through unchanged,
//    the form that loses nothing (reading it back with the non-validating
//    readers gives the same bytes; a strict UTF-8 reader refuses it).
//  * Readers take any value at the top (not only arrays and objects), refuse
//    nesting deeper than MAX_DEPTH (so hostile input cannot exhaust the
//    stack), combine \u surrogate pairs and refuse lone surrogates. The
//    relaxed form also takes '#' comments to the end of the line, one
//    trailing comma before ']' or '}' and literal TAB characters in strings.
//    Without UTF-8 validation, string bytes are taken as they stand.
//  * A parse error is an Exception::JSONParseError whose message gives what
//    went wrong and the byte offset, never the parsed text (it may be a
//    session file or a privileged answer).
//
// A document of JSON null decodes to a null json value ("no value").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Orvane::JSON {

using json = nlohmann::json;

inline constexpr std::size_t MAX_LOAD_LENGTH = 65535;
inline constexpr std::size_t MAX_PRIV_LOAD_LENGTH = 4194304;
inline constexpr std::size_t MAX_LOAD_LENGTH_UNLIMITED = 0;
inline constexpr int DECODE_UTF8 = 1;
inline constexpr int NO_DECODE_UTF8 = 0;
inline constexpr int LOAD_RELAXED = 1;
inline constexpr int LOAD_STRICT = 0;
// Deepest nesting of arrays and objects that the readers accept.
inline constexpr int MAX_DEPTH = 512;

struct ParseOptions {
    bool relaxed = false;        // '#' comments, a trailing comma, literal TABs
    bool validate_utf8 = false;  // refuse text that is not strict UTF-8
};

// Decodes `text`. `path` only names the source in the error message.
// Throws Exception::JSONParseError (fields "error", "path").
json parse(std::string_view text, const ParseOptions& options, std::string_view path = {});

// --- Writers (never throw, except std::bad_alloc) --------------------------

std::string Dump(const json& data);
std::string pretty_dump(const json& data);
std::string canonical_dump(const json& data);
std::string pretty_canonical_dump(const json& data);
// Dump with every '/' written as "\/", so the text can stand inside an HTML
// script element.
std::string SafeDump(const json& data);

// Writes the text to the open descriptor `fd` (all of it, EINTR retried), or
// replaces the file at `path` through a temporary file in its directory and a
// rename (an existing file keeps its mode, and its owner when run as root; a
// new file gets 0666 under the umask). Return true on success, false when the
// file cannot be created or written (errno tells why). Never throw.
bool DumpFile(int fd, const json& data) noexcept;
bool DumpFile(const std::string& path, const json& data) noexcept;
bool DumpFilePretty(int fd, const json& data) noexcept;
bool DumpFilePretty(const std::string& path, const json& data) noexcept;
bool DumpFileCanonical(int fd, const json& data) noexcept;
bool DumpFileCanonical(const std::string& path, const json& data) noexcept;
bool DumpFilePrettyCanonical(int fd, const json& data) noexcept;
bool DumpFilePrettyCanonical(const std::string& path, const json& data) noexcept;

// --- Text readers ---------------------------------------------------------
// The decoded data (null for a document of null). `path` names the source in
// error messages. Throw Exception::JSONParseError. Decoded strings are bytes
// in every form, so the NoSetUTF8 readers are the same as the others.

json Load(std::string_view text, std::string_view path = {});
json LoadRelaxed(std::string_view text, std::string_view path = {});
json LoadNoSetUTF8(std::string_view text, std::string_view path = {});
json LoadNoSetUTF8Relaxed(std::string_view text, std::string_view path = {});

// --- File readers ---------------------------------------------------------
// From a path: the whole file. From an open descriptor: from its position to
// the end, or at most `limit` bytes when a limit is given (0 = none). With
// `decode_utf8` (DECODE_UTF8) the bytes must be strict UTF-8.
// Throw Exception::IO::FileOpenError (path, error, mode) when the path cannot
// be opened, Exception::Empty (name = path) for an empty file,
// Exception::IO::FileReadError on a read error, Exception::JSONParseError
// when the text does not decode.

json load_file(const std::string& path, bool decode_utf8, bool relaxed);
json load_file(int fd, std::size_t limit, bool decode_utf8, std::string_view path, bool relaxed);

json LoadFile(const std::string& path, int decode_utf8 = NO_DECODE_UTF8);
json LoadFile(int fd, std::string_view path = {}, int decode_utf8 = NO_DECODE_UTF8);
json LoadFileRelaxed(const std::string& path, int decode_utf8 = NO_DECODE_UTF8);
json LoadFileRelaxed(int fd, std::string_view path = {}, int decode_utf8 = NO_DECODE_UTF8);
// As LoadFile, at most MAX_LOAD_LENGTH bytes from a descriptor.
json SafeLoadFile(const std::string& path, int decode_utf8 = NO_DECODE_UTF8);
json SafeLoadFile(int fd, std::string_view path = {}, int decode_utf8 = NO_DECODE_UTF8);
// Strict UTF-8 always; `limit` bytes at most from a descriptor (0 = none).
json LoadFileNoSetUTF8(const std::string& path);
json LoadFileNoSetUTF8(int fd, std::size_t limit = MAX_LOAD_LENGTH_UNLIMITED, std::string_view path = {});

// --- Other ----------------------------------------------------------------

// True when the text starts (after white space) with '[', '{', '"' or a digit.
bool looks_like_json(std::string_view text) noexcept;
// The same test on the next bytes of an open descriptor, which is left where
// it was. Keeps errno. Throws Exception::IO::FileReadError or
// Exception::IO::FileSeekError (a pipe cannot be tested).
bool looks_like_json(int fd);

// A JSON boolean from any value: the text "false" is false, everything else by
// Value::is_true. (The booleans themselves are json(true) and json(false).)
json to_bool(const json& value);

}  // namespace Orvane::JSON
