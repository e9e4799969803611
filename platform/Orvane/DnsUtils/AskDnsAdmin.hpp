// Orvane::DnsUtils::AskDnsAdmin (stand-in): questions to the DNS service.
// A zone exists when its zone file exists under the installation root.
#pragma once

#include <string>
#include <string_view>

namespace Orvane::DnsUtils::AskDnsAdmin {

inline constexpr const char* ZONE_DIR = "/var/named";
// Ask both the local and the remote servers of a cluster.
inline constexpr int REMOTE_AND_LOCAL = 1;

// The answer to `request` about `zone`: for "ZONEEXISTS", "1" when
// <ZONE_DIR>/<zone>.db exists, else "0"; "" for any other request or a zone
// name that is not a plain file name. Never throws.
std::string askdnsadmin(std::string_view request, int where, std::string_view zone);

// Makes the account lookups use it.
void install();

}  // namespace Orvane::DnsUtils::AskDnsAdmin
