// Orvane::Ftp (stand-in): the panel's FTP accounts, as API module "Ftp".
//
// One file per owner, ACCOUNTS_FILE below the owner's home: a JSON map from
// login (user@domain, or the bare name of the account's own logins) to
// {type: "sub"|"main"|"logaccess", homedir (absolute), quota (MiB, 0: no
// limit), password_hash (crypt), _diskused (bytes)}. Functions (each acting
// for the effective user):
//   add_ftp {user, pass_hash, domain, homedir (relative to the home), quota, disallowdot}
//   delete_ftp {user, domain, destroy}
//   set_quota {user, domain, quota}    set_homedir {user, domain, homedir}
//   passwd {user, domain, pass}        (stores a crypt(3) hash)
//   list_ftp, list_ftp_with_disk       entries user, type, homedir, dir,
//        _diskquota, _diskused, humandiskquota, humandiskused (and reldir with disk)
//   get_reldir {homedir}               the directory relative to the home
// The privileged helper ("Orvane", "ftp", "GET_PASSWORD_HASH") answers a
// login's hash from the calling account's file.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Orvane::Ftp {

inline constexpr std::string_view ACCOUNTS_FILE = ".ftpaccounts.json";

// The accounts file of a home directory (a production path).
std::string accounts_file(std::string_view home);
nlohmann::json load_accounts(std::string_view home);

// Registers the privileged helper's handler with the wrapper service
// stand-in (Orvane::Wrapd).
void register_wrapd_handlers();

}  // namespace Orvane::Ftp
