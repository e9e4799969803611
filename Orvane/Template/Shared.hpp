// Orvane::Template::Shared: template reading and compiled templates, shared
// by the panel's template engines.
//
// A compiled template is tt2's compiled form (its node tree as data, never code)
// in a file whose modification time is exactly that of its template; any
// other time means the template changed, and it is parsed again.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "tt2/Engine.hpp"

namespace Orvane::Template::Shared {

// A template's text and modification time.
struct Content {
    std::string text;
    std::int64_t mtime = 0;
};

// The whole file (read fast) and its modification time, or an error text
// naming the path and the system error.
std::variant<Content, std::string> _template_content(const std::string& path);

// The template in the compiled file `path`, or an error text (missing,
// unreadable or damaged file).
std::variant<tt2::DocumentPtr, std::string> _load_compiled(const std::string& path);

// `template_time` when the compiled file is readable, not empty and has
// exactly that modification time; else 0.
std::int64_t _compiled_is_current(const std::string& compiled_path, std::int64_t template_time);

// Writes a compiled template safely: a temporary file beside `path`
// (Orvane::Rand::get_tmp_file_by_name), the text written and the file
// closed, its modification time set to `mtime`, then renamed over `path`.
// Missing directories are made with mode 0700 (Orvane::SafeDir::MK).
// Gives "" on success, else the error text (the temporary file is removed).
std::string write_compiled(const std::string& path, const std::string& compiled, std::int64_t mtime);

}  // namespace Orvane::Template::Shared
