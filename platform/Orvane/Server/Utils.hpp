// Orvane::Server::Utils (stand-in): facts about the panel's web service.
//
// The logger asks whether this process descends from the web service
// ("ovsrvd"), whose standard error is already the standard log. Registered
// as the component "Orvane::Server::Utils" (an Orvane::ServerUtilsInterface).
#pragma once

#include <optional>
#include <string_view>

namespace Orvane::Server::Utils {

// The web service's process name, as the kernel shows it (/proc/PID/comm).
inline constexpr std::string_view SERVICE_PROCESS_NAME = "ovsrvd";

// The setting: when it holds a value, is_subprocess_of_ovsrvd answers it.
extern std::optional<bool> SUBPROCESS_OF_OVSRVD;

// SUBPROCESS_OF_OVSRVD when set; else whether an ancestor process (parent,
// grandparent, ...) is named SERVICE_PROCESS_NAME, checked once per process
// id. Never throws; keeps errno.
bool is_subprocess_of_ovsrvd();

}  // namespace Orvane::Server::Utils
