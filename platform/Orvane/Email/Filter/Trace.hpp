// Orvane::Email::Filter::Trace (stand-in): how a message passes a filter file.
//
// The mail server's filter test runs on the file with the message through the
// filter-test runner (TRACE_PROGRAM), never as the superuser: called as root
// it runs with the ids of the panel account (Orvane::user), within
// TRACE_TIMEOUT seconds, and keeps at most TRACE_OUTPUT_CAP bytes of output.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace Orvane::Email::Filter::Trace {

// The runner's path and limits (tests point the path at the built runner).
extern std::string TRACE_PROGRAM;
extern double TRACE_TIMEOUT;
inline constexpr std::size_t TRACE_OUTPUT_CAP = 256 * 1024;

// (status, text) of tracing `message` through the filter file at
// `filter_file` (a production path, read under the installation root).
// Status is true when the test exits 0 and prints no "Filter error:" line;
// the text is the test's output, or the reason it could not run. Never
// throws (but std::bad_alloc).
std::pair<bool, std::string> tracefilter(const std::string& filter_file, const std::string& message);

}  // namespace Orvane::Email::Filter::Trace
