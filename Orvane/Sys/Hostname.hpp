// Orvane::Sys::Hostname: the server's host name (also Orvane::Hostname).
//
// The name is the kernel's node name when it is fully qualified (holds a
// dot); otherwise the canonical name that the installation's host-name
// lookup gives (the component "Orvane::Sys::Hostname::Fallback"); otherwise
// the first line of the host-name file. It is lower-cased, stripped of
// characters that cannot stand in a host name, and kept for the process.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Orvane::Sys::Hostname {

// Read when the node name is not fully qualified and the lookup finds nothing.
inline constexpr std::string_view HOSTNAME_FILE = "/etc/hostname";
inline constexpr std::string_view FALLBACK_MODULE = "Orvane::Sys::Hostname::Fallback";

// What the caller needs from the host-name lookup component: the canonical
// name of this host, or "" when it knows none.
struct FallbackInterface {
    std::function<std::string()> get_canonical_hostname;
};

// The host name: the kept one, unless `no_cache` is set (then everything is
// asked afresh, the kernel included). Nothing, after a logged warning, when no
// source gives a name. Never throws.
std::optional<std::string> gethostname(bool no_cache = false);

// The host name up to its first '.'; nothing as for gethostname.
std::optional<std::string> shorthostname();

// The translations applied to a found name: lower case, '_' to '-', and
// every character other than letters, digits, '-' and '.' dropped (with the
// surrounding white space).
std::string clean_hostname(std::string_view name);

// Forgets the kept name.
void clearcache();

}  // namespace Orvane::Sys::Hostname

namespace Orvane::Hostname {
using Sys::Hostname::gethostname;
using Sys::Hostname::shorthostname;
}  // namespace Orvane::Hostname
