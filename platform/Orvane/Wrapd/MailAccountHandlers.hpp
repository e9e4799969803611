// Orvane::Wrapd::MailAccountHandlers (stand-in): the privileged wrapper service's
// mail helper, module "mail" of the panel's namespace.
//
// Every operation takes the full address first and acts only for the
// account that asks: the caller (the peer's uid) must own the address's
// domain, unless it is the superuser. State lives under the installation
// root:
//   SUSPENSIONS_BASE_PATH/<account>/SUSPENSIONS_FILE_NAME
//       {"<domain>": {"suspended": {"<login>": 1}, "hold": {"<login>": 1}}}
//   HELD_SPOOL_DIR/<address>/        one file per held outgoing message
//   CALL_LOG                          one JSON line per recorded call
// Operations (action "call" unless noted):
//   SUSPEND_OUTGOING, UNSUSPEND_OUTGOING, HOLD_OUTGOING, RELEASE_OUTGOING:
//       1 when the state changed, else 0
//   GET_HELD_MESSAGE_COUNT: the count; DELETE_HELD_MESSAGES (address,
//       release_after_delete): the number deleted
//   CLEAR_AUTH_CACHE, LOGOUT_SESSIONS, TERMINATE_MAILBOX_SESSIONS,
//       REMOVE_AUTHN_LINKS, REMOVE_WEBMAIL_DATA, SCHEDULE_MAIL_CONFIG_REBUILD,
//       SEND_CLIENT_CONFIG (a map; written to the notification spool):
//       recorded, 1
//   STATS_DB_STATUS: {"status": "ok"}
//   FIX_MAIL_PERMS (action "adminrun", the address): sets the owner and
//       modes of the account's mail files, a status map
#pragma once

#include <string_view>

namespace Orvane::Wrapd::MailAccountHandlers {

inline constexpr std::string_view SUSPENSIONS_BASE_PATH = "/var/orvane/email_suspensions";
inline constexpr std::string_view SUSPENSIONS_FILE_NAME = "suspensions.json";
inline constexpr std::string_view HELD_SPOOL_DIR = "/var/spool/orvane/held_outgoing";
inline constexpr std::string_view CALL_LOG = "/var/orvane/logs/mail_helper_calls.log";

// Registers every operation with Orvane::Wrapd::register_handler.
void register_handlers();

}  // namespace Orvane::Wrapd::MailAccountHandlers
