// Orvane::CustInfo::AdminHandlers (stand-in): the privileged helper
// "contactinfo" that a contact-information save calls, as handlers of the
// wrapper service stand-in (Orvane::Wrapd).
//
//   NOTIFY_CHANGE (adminstor)   a mail user's contact-change notice:
//                               {"user", "origin", "ip", "notifications"}
//   NOTIFY_TEAM_CHANGE (call)   a team user's notice: (to user, user,
//                               origin, ip, notifications)
//   CONTACT_FOLLOWUP (adminrun) the follow-up after a save: a mail user's
//                               name, or "0" for the account itself
//
// Every request is checked against its sender: the named mail user's or
// team user's domain must belong to the calling account (the superuser may
// name any). Notices go to the notification service (the Orvane::Notify
// spool); each follow-up is recorded as one JSON line in FOLLOWUP_LOG.
#pragma once

#include <string_view>

namespace Orvane::CustInfo::AdminHandlers {

inline constexpr std::string_view HELPER = "contactinfo";
inline constexpr const char* FOLLOWUP_LOG = "/var/orvane/contactinfo/followups";

// Registers the three handlers (Orvane::Wrapd::register_handler).
void register_handlers();

}  // namespace Orvane::CustInfo::AdminHandlers
