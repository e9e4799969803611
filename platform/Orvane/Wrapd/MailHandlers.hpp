// Orvane::Wrapd mail handlers (stand-in): the privileged side of the mail
// store.
//
// SECURE_MAIL_DB_FILE (module "mail", action adminrun, argument: a domain):
// gives the calling account's mail data files of that domain (passwd, shadow
// and quota below its home, and the domain-alias file in
// ConfigFiles::VDOMAINALIASES_DIR; those that exist) the mail group and mode
// 0640. Only regular
// files owned by the caller are touched, opened without following a link;
// the domain must be a valid domain name. Answers status, statusmsg, error.
//
// OWNS_DOMAIN (module "mail", action call, argument: a domain): 1 when the
// domain's owner is the calling account (the peer's uid), else 0; a domain
// that is not a valid domain name is refused (InvalidParameter).
#pragma once

namespace Orvane::Wrapd {

void register_mail_handlers();

}  // namespace Orvane::Wrapd
