// Orvane::Mailman: what the library needs from the installation's
// mailing-list manager besides its files (Orvane::Mailman::Filesys): the
// privacy options of a list and the check of configuration values.
//
// The manager's component registers under MODULE and provides Interface;
// Orvane::Mailman::Config::User reaches the cached list configurations
// through the same interface.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Orvane::Mailman {

using json = nlohmann::json;

inline constexpr std::string_view MODULE = "Orvane::Mailman";

// The privileged helper's list operations: module ADMIN_MODULE of the
// default namespace. Each acts only on lists of domains the caller owns.
//   CREATE_LIST (name, password, domain, private): the manager's answer text
//   DELETE_LIST (name, domain), SET_PASSWORD (name, password, domain): its text
//   SET_PRIVACY_OPTIONS ({list_name, list_domain, <option>: value, ...}): ""
//   EXPORT_LISTS (): writes the account's list information and disk use
//   GENERATE_OTP (name, domain): a one-time login token
//   GET_CONFIG (listid): the configuration Config::User shows
//   SYNC_DELEGATES (action "adminfetch", {list_name, list_domain, delegates}):
//       gives the list's administration to exactly these delegates
namespace Ops {
inline constexpr const char* ADMIN_MODULE = "mailman";
inline constexpr const char* CREATE_LIST = "CREATE_LIST";
inline constexpr const char* DELETE_LIST = "DELETE_LIST";
inline constexpr const char* SET_PASSWORD = "SET_PASSWORD";
inline constexpr const char* SET_PRIVACY_OPTIONS = "SET_PRIVACY_OPTIONS";
inline constexpr const char* EXPORT_LISTS = "EXPORT_LISTS";
inline constexpr const char* GENERATE_OTP = "GENERATE_OTP";
inline constexpr const char* GET_CONFIG = "GET_CONFIG";
inline constexpr const char* SYNC_DELEGATES = "SYNC_DELEGATES";
}  // namespace Ops

// Below the account's data directory (Orvane::UserDatastore), written by
// EXPORT_LISTS: the bytes each list uses ("listid=bytes" lines) and the
// list information (YAML: listid -> {list, domain, state}).
inline constexpr std::string_view LIST_USAGE_FILE = "mailman-list-usage";
inline constexpr std::string_view LIST_INFO_FILE = "mailman-lists.yaml";
inline constexpr std::string_view ACTIVE_STATE = "active";

struct Interface {
    // Privacy option name -> the value that makes a list private.
    std::map<std::string, json> opts_to_set_a_list_as_private;
    // Option name -> why its value is refused, for every setting of
    // `settings` (a map of names to values) that is refused.
    std::function<std::map<std::string, std::string>(const json& settings)> find_invalid_cfg_parameters;
    // The configuration of a list id ("name_domain"; a map with "owners"
    // and the privacy options), or nothing when the list has none.
    std::function<std::optional<json>(const std::string& listid)> fetch_config;
    // Drops the cached configuration of a list id: 0, or the errno of the
    // failure (a missing cache is no failure).
    std::function<int(const std::string& listid)> purge;
};

// The registered interface. Throws Exception::ModuleLoadError when none is
// registered.
const Interface& get();

// The privacy options (name -> private value). Throws as get().
const std::map<std::string, json>& OPTS_TO_SET_A_LIST_AS_PRIVATE();

// The refused settings (name -> reason); empty when all are accepted.
// Throws as get().
std::map<std::string, std::string> find_invalid_cfg_parameters(const json& settings);

}  // namespace Orvane::Mailman
