// Orvane::Wrapd::MailTraceHandlers (stand-in): the wrapper service's
// delivery tracing and full-text rescan, module "mail" of the panel's
// namespace (action "call").
//
//   TRACE_DELIVERY (user, address): the route mail to `address` takes, from
//       the project's own files: a tree of nodes
//         {"recipient", "type", ...}
//       type "local" (a mailbox of the account: "mailbox"), "forward" (alias
//       destinations: "destinations", each a node, or a node of type "pipe",
//       "file" or "special" with "destination"), "default" (the domain's
//       default address: "destination", or a node under "destinations"),
//       "remote" (a domain the caller does not own: nothing of it is shown),
//       "loop" (an address already on the route: not followed), "too_deep"
//       (more than MAX_DEPTH alias levels) or "unknown" (nothing takes it).
//       The peer must be the superuser or own `user`'s account.
//   FTS_RESCAN_MAILBOX ({"account"}): records the rescan in CALL_LOG, 1. The
//       account is the caller's own name or one of its mail accounts.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace Orvane::Wrapd::MailTraceHandlers {

inline constexpr int MAX_DEPTH = 10;
inline constexpr std::string_view CALL_LOG = "/var/orvane/logs/mail_trace_calls.log";

// The route of `address` for the panel account `account` (see above).
nlohmann::json trace_route(const std::string& account, const std::string& address);

// Registers both operations with Orvane::Wrapd::register_handler.
void register_handlers();

}  // namespace Orvane::Wrapd::MailTraceHandlers
