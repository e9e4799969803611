// Orvane::SafeDir: a directory below a home directory, given relative.
#pragma once

#include <string>
#include <string_view>

namespace Orvane::SafeDir {

// `home` joined with `dir` ("" or "." for the home itself). Throws
// Exception::InvalidParameter for an absolute `dir`, a ".." component, a
// NUL, or a component of the existing path that is a symbolic link.
std::string safedir(std::string_view dir, const std::string& home);

}  // namespace Orvane::SafeDir
