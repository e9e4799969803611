// Orvane::BinCheck: the self-test of a built program, run before its main
// work.
//
//   int main(int argc, char** argv) {
//       if (auto rc = Orvane::BinCheck::check(argc, argv)) return *rc;
//       ...
//   }
//
// It looks at the first command-line argument only when the program is not
// running as a CGI program (GATEWAY_INTERFACE unset): under CGI, a query
// string without '=' arrives as command-line words (RFC 3875), so a visitor
// could otherwise trigger it.
#pragma once

#include <optional>
#include <ostream>
#include <string_view>

namespace Orvane::BinCheck {

// Runs the build check: the C library in use is at least the version the
// program was built against.
inline constexpr std::string_view BINCHECK_ARG = "--bincheck";
// Prints the process's resident memory (kB) from its /proc status file.
inline constexpr std::string_view MEMORY_ARG = "--memory";
inline constexpr std::string_view MEMORY_FIELD = "VmRSS";
inline constexpr std::string_view SUCCESS_TEXT = "BinCheck ok";

// The exit status when the program must stop after the self-test (its text
// written to `out`, a failure to `err`); nothing when it runs normally.
// Never throws.
std::optional<int> check(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
std::optional<int> check(int argc, const char* const* argv);

// The number on the MEMORY_FIELD line of /proc/self/status, or nothing.
std::optional<long> memory_kb();

}  // namespace Orvane::BinCheck
