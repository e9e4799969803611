// Orvane::Notify (stand-in): the notification service, as a spool of files.
//
// Registered as the component "Orvane::Notify" (an Orvane::NotifyInterface).
// Each notification becomes one JSON file in SPOOL_DIR under the
// installation root, written whole (a temporary file linked into place),
// mode 0600, in a directory of mode 0700:
//   {"class": ..., "application": ..., "status": ..., "priority": ...,
//    "time": <seconds>, "constructor_args": {name: value, ...}}
// File names sort in the order the notifications were queued. Nothing is
// delivered: the demo and the tests read the spool.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/Notify.hpp"

namespace Orvane::Notify::Spool {

inline constexpr const char* SPOOL_DIR = "/var/orvane/notifications";

// SPOOL_DIR resolved under the installation root.
std::string spool_dir();

// Writes the notification's file and returns its path. Throws
// Exception::IO::DirectoryCreateError, ChmodError, FileCreateError and
// FileWriteError.
std::string queue(const Notification& notification);

// The spooled notifications, oldest first (files that cannot be read or
// decoded are skipped). Never throws, except std::bad_alloc.
std::vector<nlohmann::json> read_all();

}  // namespace Orvane::Notify::Spool
