// Orvane::Wrapd::MXHandlers (stand-in): the privileged wrapper service's MX
// helper (module Orvane::API::Email::MX_HELPER): DNS zone editing behind
// the mail API's MX calls, the routing modes and the manual MX redirects.
//
// Every operation checks on arrival that each domain it names is a valid
// domain name owned by the calling account (the peer's uid; the superuser
// may name any owned domain) and refuses malformed arguments before it
// touches a file. Zones are the DNS service's files
// (Orvane::DnsUtils::ZoneFile); modes and redirects are Orvane::Email::MX's.
//
// Fetch operations (action adminfetch), answering status maps:
//   LISTMX (a domain), LISTMXS (the main domain: every domain of its owner):
//       {domain: {entries: [{type, linenum, priority, mxentry}], local,
//       remote, secondary, detected, mxcheck, alwaysaccept}}. A domain
//       without MX records lists its implied exchanger, the domain itself,
//       with linenum -1.
//   ADDMX, CHANGEMX, DELMX ({domain, exchanger, priority, alwaysaccept;
//       oldexchanger, oldpriority}): edit the apex's MX records under the
//       zone's lock, raise the SOA serial, have named-checkzone accept the
//       new zone and rename it into place; a given alwaysaccept also sets
//       the routing mode. Data: {domain, exchanger, priority, serial} and
//       the routing facts.
//   SETMXCHECK ({domain, mode}): records the mode. Data: the routing facts
//       (mxcheck: the mode recorded).
// Call operations (action call):
//   SET_MANUAL_MX_REDIRECTS ({domain: host}): the map as recorded.
//   UNSET_MANUAL_MX_REDIRECTS ([domain]): {domain: the host it had, or
//       null}.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace Orvane::Wrapd::MXHandlers {

// Checks a new zone file of `domain`: true when named-checkzone accepts it;
// else false with its report in `why`.
bool check_zone(const std::string& domain, const std::string& path, std::string& why);

// What LISTMX gives for one domain. Throws Exception::Generic for a zone
// that cannot be read.
nlohmann::json listing(const std::string& domain);

// Registers every operation with Orvane::Wrapd::register_handler.
void register_handlers();

}  // namespace Orvane::Wrapd::MXHandlers
