// Orvane::CachedCommand (stand-in): a program's output, remembered for the
// process. Registered as the component "Orvane::CachedCommand" (an
// Orvane::CachedCommandInterface).
//
// The program runs through the child-process runner (Orvane::SafeRun): its
// arguments as an argv, no shell, the runner's safe environment, stopped
// after RUN_TIMEOUT seconds. Only the output of a run that exits with status
// 0 is given and kept.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Orvane::CachedCommand {

inline constexpr int RUN_TIMEOUT = 60;

// The output, reused while the program keeps its modification time.
std::optional<std::string> cachedcommand(const std::string& program, const std::vector<std::string>& args);

// The output, reused for at most `max_age` seconds (0: run every time).
std::optional<std::string> cachedmcommand(double max_age, const std::string& program,
                                          const std::vector<std::string>& args);

// The output of one run, or nothing. Never throws (but std::bad_alloc).
std::optional<std::string> run(const std::string& program, const std::vector<std::string>& args);

// Forgets the remembered outputs.
void clearcache();

}  // namespace Orvane::CachedCommand
