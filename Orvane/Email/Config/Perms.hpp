// Orvane::Email::Config::Perms: the group and mode of a domain's mail data
// files, which the mail server reads through the mail group.
#pragma once

#include <string>

namespace Orvane::Email::Config::Perms {

// The privileged helper's module and function that repair a file.
inline constexpr const char* ADMINBIN_HELPER = "mail";
inline constexpr const char* ADMINBIN_FUNCTION = "SECURE_MAIL_DB_FILE";
// The user whose group is the mail group, and the wanted mode.
inline constexpr const char* MAIL_USER = "mail";
inline constexpr unsigned WANTED_MODE = 0640;

// When the open file `fd` (the domain's mail data file) is not of the mail
// group or its permission bits are not 0640, asks the privileged helper to
// repair the domain's file; a refusal is logged as a warning. Throws
// Exception::Authz::RootForbidden for the superuser.
void secure_mail_db_file(const std::string& domain, int fd);

}  // namespace Orvane::Email::Config::Perms
