// Orvane::Invite::Helpers (stand-in): the privileged helper functions that
// the sub-account store calls when it invites a user, served by the
// privileged wrapper service (ovwrapd) as "call" actions of module
// MODULE in namespace NAMESPACE.
//
// CREATE (full name, team owner or null): makes the invitation of
//   user@domain: a fresh 16-character token stored with the name as a page
//   session (invite_cookie, user) in the invitation road's storage
//   directory (the team users' one when a team owner is given). Answers the
//   token.
// NOTICE ({to, user, token, domain, origin, source_ip_address}): queues the
//   invitation notice, which carries the link, in the notification service.
//   Answers 1.
//
// Both refuse (an exception answer) a caller whose account does not own the
// name's domain (for a team user: is not the team owner), and names that
// cannot name a file.
#pragma once

#include "platform/Orvane/Wrapd/Server.hpp"

namespace Orvane::Invite::Helpers {

inline constexpr const char* NAMESPACE = "Orvane";
inline constexpr const char* MODULE = "invite";
inline constexpr const char* CREATE = "CREATE";
inline constexpr const char* NOTICE = "NOTICE";
inline constexpr const char* NOTICE_CLASS = "UserManager::Invite";
// The page's invitation entry point, which the link names.
inline constexpr const char* INVITE_ENTRY_POINT = "invitation";

Orvane::Wrapd::Reply create(const Orvane::Wrapd::Request& request);
Orvane::Wrapd::Reply notice(const Orvane::Wrapd::Request& request);

// Registers both with the wrapper service.
void register_handlers();

}  // namespace Orvane::Invite::Helpers
