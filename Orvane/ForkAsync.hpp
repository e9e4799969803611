// Orvane::ForkAsync: running code in a forked child without waiting for it.
//
// The child runs the code and leaves with _exit: status 0 when the code
// returned, else the errno it failed with (DEFAULT_EXIT_CODE when errno was
// 0). It never returns into the caller's frames, never runs exit handlers
// and never flushes buffers that it inherited (the parent's are flushed
// before the fork).
#pragma once

#include <sys/types.h>

#include <exception>
#include <functional>
#include <string>

namespace Orvane::ForkAsync {

inline constexpr int DEFAULT_EXIT_CODE = 255;

// While set (for the duration of do_in_child_quiet), a failing child
// reports nothing.
extern bool quiet;
// Set by the caller: a failing child writes its failure to standard error
// only, without logging a warning as well.
extern bool no_warn;

using Code = std::function<void()>;

// Forks; the child runs `code` and exits (see above), the parent gets the
// child's pid. Throws Exception::IO::ForkError (error) when the fork fails.
// errno is unchanged in the parent.
pid_t do_in_child(const Code& code);
pid_t do_in_child_quiet(const Code& code);

// The text of a thrown value, as a failing child reports it.
std::string failure_text(std::exception_ptr failure);

// Flushes the C and C++ standard streams (before a fork, so no buffered
// output is written twice). Never throws.
void flush_standard_streams() noexcept;

}  // namespace Orvane::ForkAsync
