// Orvane::Kill::Single (stand-in): ending one child process.
#pragma once

#include <sys/types.h>

namespace Orvane::Kill::Single {

// Sends TERM to the child `pid`, waits up to `grace` seconds for it, then
// sends KILL and waits. Returns its wait status (-1 when it could not be
// collected). Never throws; errno unchanged.
int safekill_single_pid(pid_t pid, double grace) noexcept;

}  // namespace Orvane::Kill::Single
