// Orvane::Binary: build facts of the running program.
#pragma once

#include <string_view>

namespace Orvane::Binary {

inline constexpr int gl_is_binary = 1;
inline constexpr std::string_view gl_app = "acctrevive";
inline constexpr std::string_view gl_app_type = "cgi";

// 1: this is a built program.
constexpr int is_binary() { return gl_is_binary; }
// The application name and its type.
constexpr std::string_view app() { return gl_app; }
constexpr std::string_view app_type() { return gl_app_type; }

}  // namespace Orvane::Binary
