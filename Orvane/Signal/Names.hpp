// Orvane::Signal::Names: the names of signals ("TERM" for 15), as the C
// library knows them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Orvane::Signal::Names {

// The name of signal `number` without "SIG" ("KILL"), or "" for 0 and
// numbers that name no signal. Real-time signals are "RTMIN", "RTMIN+1", ...
std::string name_of(int number);

// The number of the signal named `name` ("TERM" or "SIGTERM"), or nothing.
std::optional<int> number_of(std::string_view name);

}  // namespace Orvane::Signal::Names
