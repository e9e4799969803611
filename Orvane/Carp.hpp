// Orvane::Carp: reports of uncaught failures and warnings, and stack traces
// with sensitive arguments masked.
//
// A failure that nothing catches, and every warning sent to the process's
// warning channel, becomes one time-stamped report line on standard error
// ("[<time stamp>] <file> [<pid>] <text>"); failures are also written to the
// log. Nothing is ever shown to the visitor: standard output is the page's
// HTTP response.
//
//   int main() {
//       Orvane::Carp::enable();
//       return Orvane::Carp::run_top_level([] { return run_page(); });
//   }
#pragma once

#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace Orvane::Carp {

// The mask written over each quoted string of a sensitive trace line.
inline constexpr std::string_view MASK = "'__MASKED__'";
// The current-file text of a report line.
inline constexpr std::string_view DEFAULT_FILE = "(no file)";

using Callback = std::function<void()>;

// Installs the hooks for the process: the terminate handler (an uncaught
// exception is reported by spew_on_die, then the process ends with status
// 255) and the warning channel's report. The callbacks run before a warning
// or failure report, before a failure report and after a failure report.
// Returns true.
bool enable(Callback before_report = {}, Callback before_failure = {}, Callback after_failure = {});
// Removes the hooks again (warnings go to standard error unformatted).
void disable();
bool is_enabled();

// Runs `body` and returns its result; a failure escaping it is reported as by
// the terminate handler (before-failure callbacks, spew_on_die, after-failure
// callback) and 255 is returned. Never throws.
int run_top_level(const std::function<int()>& body) noexcept;

// Reports one uncaught failure: counts it, writes the report line to standard
// error and the error to the log. Never throws.
void spew_on_die(std::exception_ptr error) noexcept;
void spew_on_die(std::string_view error) noexcept;

// The process's warning channel: with the hooks enabled, a report line on
// standard error (counted); otherwise the text alone on standard error.
// Never throws; keeps errno.
void warn(std::string_view text) noexcept;

// `message` followed by the current stack trace, this package's own frames
// and the frames of the names in `skip` left out, passed through
// sanitize_longmess.
std::string safe_longmess(std::string_view message, std::initializer_list<std::string_view> skip = {});

// `trace` with every quoted string masked on each line that carries a
// quoted sensitive argument name ('password', ...) or that starts with a
// sensitive function's name. Lines without quotes are never changed.
std::string sanitize_longmess(std::string_view trace);

// Failures and warnings reported so far in this process.
int error_count();

}  // namespace Orvane::Carp
