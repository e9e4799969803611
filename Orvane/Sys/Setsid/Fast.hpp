// Orvane::Sys::Setsid::Fast: detaching a forked child from the parent's
// terminal and session.
//
// The child first gives up its controlling terminal (TIOCNOTTY on the
// terminal device, done while it is not a session leader, so no hang-up is
// sent to anyone) and then starts a new session of its own, so it can never
// regain a terminal or receive the parent's job-control signals.
#pragma once

#include <string_view>

namespace Orvane::Sys::Setsid::Fast {

inline constexpr std::string_view TTY_DEVICE = "/dev/tty";

// True once a call found no terminal to give up (the process has none).
extern bool ALREADY_GAVE_UP_TTY;

// Gives up the controlling terminal, then calls setsid(2). Returns 1 when a
// terminal was given up, 0 when there was none. Throws
// Exception::IO::SetsidError (error) when the terminal cannot be given up or
// the new session cannot be started (a process that already leads its
// session is left as it is).
int fast_setsid();

}  // namespace Orvane::Sys::Setsid::Fast
