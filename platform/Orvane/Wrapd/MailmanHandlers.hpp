// Orvane::Wrapd::MailmanHandlers (stand-in): the privileged wrapper
// service's mailing-list manager, module Mailman::Ops::ADMIN_MODULE of the
// panel's namespace (the operations are listed in Orvane/Mailman.hpp).
//
// On arrival every operation checks its arguments (list names and domains
// by the list-name and domain rules, addresses by the address rule) and that
// the caller (the peer's uid) owns the list's domain; the superuser may act
// for the owner. Lists are directories in Mailman::Filesys::MAILING_LISTS_DIR
// with their configuration (platform/Orvane/Mailman/Manager.hpp), changed
// under the directory's lock. A password is kept only as a crypt(3) hash
// and a one-time login only as its SHA-256.
//
// Every call that arrives is recorded in CALL_LOG (one JSON line: the
// operation, the caller's uid and the list, never a password or token).
#pragma once

#include <string_view>

namespace Orvane::Wrapd::MailmanHandlers {

inline constexpr std::string_view CALL_LOG = "/var/orvane/logs/mailman_helper_calls.log";
// Seconds a one-time login stays valid.
inline constexpr long OTP_LIFETIME = 600;

// Registers every operation with Orvane::Wrapd::register_handler.
void register_handlers();

}  // namespace Orvane::Wrapd::MailmanHandlers
