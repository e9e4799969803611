// Orvane::Mailman (stand-in): the mailing-list manager's privacy options and
// the account's view of its list configurations.
//
// Each list directory (Mailman::Filesys::get_list_dir) holds CONFIG_FILE,
// written only by the privileged helper (Orvane::Wrapd::MailmanHandlers):
//   {"owners": [...], "<option>": value, ..., "password_hash": crypt(3),
//    "moderators": [...], "otp": {"sha256", "expires"}}
// The file is the superuser's (0600); an account reads a list's
// configuration through the helper (Ops::GET_CONFIG, never the hash or
// the token) and keeps a copy below its home directory
// (Filesys::CONFIGCACHE_DIR_REL_HOMEDIR/<listid>.json, 0600), used while it
// is not older than the list's file.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace Orvane::Mailman::StandIn {

using json = nlohmann::json;

inline constexpr std::string_view CONFIG_FILE = "config.json";

struct PrivacyOption {
    int private_value;
    int public_value;
    std::vector<int> allowed;
};
// Option name -> its values.
const std::map<std::string, PrivacyOption>& privacy_options();

// The refused settings of `settings` (name -> reason): unknown names and
// values that are not whole numbers of the option's set.
std::map<std::string, std::string> find_invalid(const json& settings);

// The configuration file of a list id (resolved under the installation
// root). Throws Exception::InvalidParameter for an id that is no list name.
std::string config_path(const std::string& listid);

// The account's cache file of a list id ("" when the home is unknown).
std::string cache_path(const std::string& listid);

}  // namespace Orvane::Mailman::StandIn
