// Orvane::Paths: the installation root.
//
// Every fixed location of the system is written as its production absolute
// path and resolved here. The root is "/" unless ORVANE_ROOT names another
// directory (read once, at first use) or a test sets it. Whenever the root is
// not "/", callers must not fall back to the host's own view of the system
// (the C library's user database, the name-service cache, ...).
#pragma once

#include <string>
#include <string_view>

namespace Orvane::Paths {

// The root without a trailing slash ("" for the real root "/").
const std::string& root();

// True when the root is the host's own "/".
bool is_real_root();

// Sets the root for the rest of the process; "" or "/" selects the real root.
void set_root(std::string_view dir);

// The location of `absolute` (a path beginning with '/') under the root.
// A relative path is returned unchanged.
std::string resolve(std::string_view absolute);

// The inverse of resolve: `path` with the root taken off its front, when it
// lies under the root; else unchanged.
std::string unresolve(std::string_view path);

}  // namespace Orvane::Paths
