// Orvane::Invite::Helpers (stand-in): the privileged helper functions that
// the sub-account store (Orvane::UserManager::create_user) calls when it
// invites a user, served by the privileged wrapper service (ovwrapd) as
// "call" actions of module MODULE in namespace NAMESPACE.
//
// CREATE (full name, optional team owner): makes the invitation of
//   user@domain: a fresh 16-character token stored with the name as a page
//   session (invite_cookie, user) in the invitation road's storage
//   directory (the team users' one when a team owner is given). Answers the
//   token.
// NOTICE ({to, user, cookie, domain, app, origin_ip}): queues the
//   invitation notice in the notification service, its values named to,
//   user, token, domain, app, origin_ip, entry_point and link (the path and
//   query of the invitation link: /invitation?user=...&cookie=...).
//   Answers 1.
//
// Both refuse (an exception answer) a caller whose account does not own the
// name's domain (for a team user: is not the team owner), and names that
// cannot name a file.
#pragma once

#include <string_view>

#include "Orvane/UserManager.hpp"
#include "platform/Orvane/Wrapd/Server.hpp"

namespace Orvane::Invite::Helpers {

inline constexpr const char* NAMESPACE = "Orvane";
inline constexpr std::string_view MODULE = Orvane::UserManager::INVITE_HELPER_MODULE;
inline constexpr std::string_view CREATE = Orvane::UserManager::INVITE_CREATE_FUNCTION;
inline constexpr std::string_view NOTICE = Orvane::UserManager::INVITE_NOTICE_FUNCTION;
inline constexpr const char* NOTICE_CLASS = "UserManager::Invite";
// The page's invitation entry point, which the link names.
inline constexpr const char* INVITE_ENTRY_POINT = "invitation";

Orvane::Wrapd::Reply create(const Orvane::Wrapd::Request& request);
Orvane::Wrapd::Reply notice(const Orvane::Wrapd::Request& request);

// Registers both with the wrapper service.
void register_handlers();

}  // namespace Orvane::Invite::Helpers
