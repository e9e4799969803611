// Orvane::Sys::Hostname::Fallback (stand-in): the canonical host name.
//
// Looks the kernel's node name up in the hosts file under the installation
// root and gives the canonical (first) name of the line that names it,
// when that name is fully qualified. No name service is asked.
#pragma once

#include <string>
#include <string_view>

namespace Orvane::Sys::Hostname::Fallback {

inline constexpr std::string_view HOSTS_FILE = "/etc/hosts";

// The canonical name, or "" when the hosts file names none. Never throws.
std::string get_canonical_hostname();

}  // namespace Orvane::Sys::Hostname::Fallback
