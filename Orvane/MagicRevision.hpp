// Orvane::MagicRevision: cache-busting revision URLs of static files.
//
// A revision URL is MAGIC_PREFIX, the file's revision time, then the file's
// URL below the document root: "/ovrev_1735650000/frontend/basic/app.js".
// Browsers may keep such a URL for ever, and still see a new version at
// once because its time changes. The web service maps the prefix away.
//
// Answers are cached per process: a URL (with its locale and, for a
// relative URL, the directory it was resolved in) to its revision URL, and
// a file (with its locale) to its revision prefix. With the marker file
// USE_NON_MAGIC_URLS_FILE present, files that exist in place keep their
// plain URLs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Orvane::MagicRevision {

inline constexpr std::string_view MAGIC_PREFIX = "/ovrev_";
// The document roots of the panel and of the administration product.
inline constexpr std::string_view _ORVANE_BASE = "/usr/local/orvane/base";
inline constexpr std::string_view _TBM_BASE = "/usr/local/orvane/tbmbase";
// The panel's own program, whose time counts for the panel's applications.
inline constexpr std::string_view ORVANE_BINARY = "/usr/local/orvane/orvane";
// Present: revision URLs only for files missing in place.
inline constexpr std::string_view USE_NON_MAGIC_URLS_FILE = "/var/orvane/use_non_magic_urls";
// Trimmed from the end of a URL.
inline constexpr std::string_view TRIM_CHRS = " \t\r\n";
// The current URL when neither the caller nor REQUEST_URI gives one.
inline constexpr std::string_view DEFAULT_CURRENT_URL = "/";
// The session segment that leads URLs of a logged-in session.
inline constexpr std::string_view SESSION_SEGMENT = "/ovsess";
// The query parameter that selects a script's per-locale variant.
inline constexpr std::string_view LOCALE_PARAM = "locale=";
// The locale of get_magic_revision_lex_mtime when none is given.
inline constexpr std::string_view DEFAULT_LOCALE = "en";
// The administration product's word in application names.
inline constexpr std::string_view TBM_WORD = "tbm";

// The revision URL of `url` (relative URLs are taken below the directory of
// `current_url`, by default REQUEST_URI), or the normalised URL when none
// applies. Document root: `docroot` (a production path) or get_docroot().
std::string calculate_magic_url(std::string_view url, std::string_view current_url = {},
                                std::string_view docroot = {});
// The same, giving nothing instead of the plain URL when no revision URL
// can be made (a missing file, a path that leaves the document root). URLs
// that are only "/", have a scheme ("https:", "//", "data:") or already carry
// MAGIC_PREFIX come back unchanged.
std::optional<std::string> calculate_magic_url_or_nothing(std::string_view url, std::string_view current_url = {},
                                                          std::string_view docroot = {});

// Paths relative to the account's theme folder (the webmail or panel folder
// by application, then the theme RS of Orvane::OVDATA).
std::string calculate_theme_relative_magic_url(std::string_view path);
std::string calculate_theme_relative_file_path(std::string_view path);
// (file path, URL).
std::pair<std::string, std::string> calculate_theme_relative_file_path_and_url(std::string_view path);
// Prints calculate_theme_relative_magic_url(path) on standard output.
void MagicRevision_uri(std::string_view path);

// MAGIC_PREFIX followed by the revision time of `file` (a path on this
// system), the later of it and the locale's lexicon time when a locale is
// given; cached. Nothing when the file's time is unknown.
std::optional<std::string> get_magic_revision_prefix(const std::string& file, std::string_view locale = {});
// The file's modification time; for the panel's applications the later of
// it and ORVANE_BINARY's. Nothing when the file is missing.
std::optional<long long> get_magic_revision_mtime(const std::string& file);
// The modification time of the locale's compiled lexicon (DEFAULT_LOCALE
// when empty), 0 when it is missing or the name is no plain tag.
long long get_magic_revision_lex_mtime(std::string_view locale = {});
// For a script document whose query string starts with LOCALE_PARAM: the
// locale and the per-locale script (Orvane::JS::Variations::lex_filename_for).
std::optional<std::pair<std::string, std::string>> calculate_lex(std::string_view document,
                                                                 std::string_view query_string);
// Removes a leading revision prefix ("/ovrev_<digits>") in place.
void strip_prefix(std::string& text);
// _TBM_BASE when the application name holds TBM_WORD, else _ORVANE_BASE.
std::string get_docroot();
// Empties the caches and forgets the marker file's answer.
void cache_clear();
// Trims TRIM_CHRS from the end and collapses repeated slashes.
std::string _normalize_url(std::string_view url);

}  // namespace Orvane::MagicRevision

namespace Orvane::JS::Variations {

// The minified scripts' folder and the plain one.
inline constexpr std::string_view MINIFIED_DIR = "/js2-min/";
inline constexpr std::string_view PLAIN_DIR = "/js2/";
inline constexpr std::string_view SCRIPT_EXT = ".js";
inline constexpr std::string_view MINIFIED_EXTS[] = {"-min.js", ".min.js", "_optimized.js"};

// `file` with MINIFIED_DIR replaced by PLAIN_DIR and an ending minified or
// optimised extension by `replacement` (SCRIPT_EXT by default).
std::string get_base_file(std::string_view file, std::string_view replacement = SCRIPT_EXT);
// The per-locale script: get_base_file with "-<locale>.js".
std::string lex_filename_for(std::string_view file, std::string_view locale);

}  // namespace Orvane::JS::Variations
