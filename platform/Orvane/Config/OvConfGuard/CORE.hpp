// Orvane::Config::OvConfGuard::CORE (stand-in): the settings guard's write
// side, registered as the component "Orvane::Config::OvConfGuard::CORE".
//
// It fills settings that are missing with their defaults, brings the road
// switches to 0 or 1 and the document root to an absolute path, saves the
// settings file through a temporary file and a rename (only when something
// changed, and only while the guard holds the file's lock; comments, order
// and unknown lines of the file are kept), and writes the JSON cache, 0644,
// with a modification time of the settings file's plus one second.
#pragma once

#include <map>
#include <string>

namespace Orvane::Config::OvConfGuardCore {

// The defaults of the settings the system reads.
const std::map<std::string, std::string>& defaults();

// The road switches and other on/off settings (kept as "0" or "1").
inline constexpr const char* SWITCHES[] = {"acctrevive", "acctrevive_sub", "invite_sub", "proxysubdomains"};
// The server locale when the settings name none.
inline constexpr const char* DEFAULT_SERVER_LOCALE = "en";

}  // namespace Orvane::Config::OvConfGuardCore
