// Orvane::Filedav: the panel's WebDAV file-access accounts, reached through
// the component "Orvane::Filedav" of the registry (a panel component around
// this program; platform/ holds its stand-in) and, for the rest of its
// functions, through the API dispatcher as module "Filedav":
//   delete_filedav {login}, set_homedir {login, domain, homedir, private},
//   set_perms {login, perms}, set_password {login, password, enabledigest}.
//
// A failure of the direct functions is recorded in Orvane::OVERROR under
// CONTEXT (the caller sets Orvane::context to it).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Orvane::Filedav {

using json = nlohmann::json;

inline constexpr std::string_view CONTEXT = "filedav";
inline constexpr std::string_view MODULE = "Filedav";
// The account's Filedav password file, below its home directory: one line
// per login, "full name:crypt hash:Digest hash".
inline constexpr std::string_view PASSWD_FILE = ".filedav/passwd";

struct Interface {
    std::function<json(const json& args)> api2_addfiledav;
    std::function<json(const json& args)> api2_set_digest_auth;
    std::function<json(const json& args)> api2_listfiledavs;
};

// Creates a login: args user, domain, password_hash, digest_auth_hash,
// homedir, private, perms, enabledigest. Gives a list whose first element is
// a map on success. Throws Exception::ModuleLoadError when no component is
// registered.
json api2_addfiledav(const json& args);
// Turns Digest authentication of a login on or off: args login, enabledigest.
json api2_set_digest_auth(const json& args);
// The logins: maps with login, reldir, hasdigest, private, perms (and user,
// domain).
json api2_listfiledavs(const json& args = json::object());

// The password file of a home directory (a production path), under the
// installation root.
std::string password_file(std::string_view home);

}  // namespace Orvane::Filedav
