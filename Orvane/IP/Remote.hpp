// Orvane::IP::Remote: the address of the client this process serves.
#pragma once

#include <functional>
#include <string>

namespace Orvane::IP {

// What the client-address lookup needs from the component "Orvane::IP::TTY":
// the remote address of the process's terminal, or empty text.
struct TTYInterface {
    std::function<std::string()> get_current_tty_ip_address;
};

}  // namespace Orvane::IP

namespace Orvane::IP::Remote {

// The first non-empty of: the remote address of the terminal (when the
// component can be loaded), REMOTE_ADDR, the first field of SSH_CLIENT, the
// first field of SSH_CONNECTION; else empty text. The value is as the
// environment gives it, unchecked. Never throws (except std::bad_alloc).
std::string get_current_remote_ip();

}  // namespace Orvane::IP::Remote
