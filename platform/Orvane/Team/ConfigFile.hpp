// Orvane::Team::Config (stand-in): a panel account's team configuration, one
// JSON file per owner in Orvane::Team::Features::TEAM_DIR/<owner> under the
// installation root (the file whose time the features stand-in reads):
//   {"owner": "bob", "users": {"alice": {"contact_email": "...",
//     "secondary_contact_email": "...", "locale": "en", "password": "$6$..."}}}
// Registered as the component "Orvane::Team::Config" (an
// Orvane::Team::ConfigInterface). Changes are made under the file's lock and
// written whole into a new file renamed over the old one; the file keeps its
// permission bits (0600 when made here). A password is only ever stored as
// its crypt(3) SHA-512 hash.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Orvane::Team::ConfigFile {

// The owner's team file. Throws Exception::InvalidParameter when the owner
// cannot name a file (empty, '/', NUL, a leading dot, ...).
std::string config_path(std::string_view owner);

// The team user's entry without its password hash, with "contact_email",
// "secondary_contact_email" and "locale" always present. Throws
// Team::Config::NotFound (no team file, no such user),
// Exception::InvalidParameter (bad names) and Exception::Generic for a file
// that cannot be read or decoded.
nlohmann::json get_team_user(std::string_view owner, std::string_view team_user);

// Replaces the team user's password hash. Throws as get_team_user,
// Exception::InvalidParameter for an empty password, and the transaction's
// lock and write errors.
void set_password(std::string_view owner, std::string_view team_user, std::string_view password);

// Adds or replaces a team user with these fields (a "password" among them is
// hashed first), making the team file when needed; for fixtures and the
// demo. Throws as set_password.
void add_team_user(std::string_view owner, std::string_view team_user, nlohmann::json fields);

}  // namespace Orvane::Team::ConfigFile
