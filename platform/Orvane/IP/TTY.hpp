// Orvane::IP::TTY (stand-in): the remote address of the process's
// controlling terminal, from the login records (utmp) of the installation.
#pragma once

#include <string>
#include <string_view>

namespace Orvane::IP::TTY {

// The login-records file (resolved under the installation root).
inline constexpr std::string_view UTMP_FILE = "/var/run/utmp";

// The address recorded for the terminal's login, as text; empty when the
// process has no controlling terminal or no record gives an address.
// Never throws (except std::bad_alloc).
std::string get_current_tty_ip_address();

}  // namespace Orvane::IP::TTY
