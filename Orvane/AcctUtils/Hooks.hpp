// Orvane::AcctUtils::Hooks: what the validation and account code takes from
// other parts of the panel.
//
// The account lookups read account data files, server settings and the host
// name, ask the privileged helper, and call components that an installation
// provides (the domain maps loader, the system-user lookup of mail-style
// names, the DNS zone test, the account-transfer mode, the team
// configuration's times). Each of them is one replaceable function here. The
// defaults are sane on their own: account data and settings are read plainly
// from their files under the installation root, the host name comes from
// the root's /etc/hostname (or the kernel for the real root), the name-service
// cache never runs under another root, and an installation component that
// nobody provided answers as if it failed to load (ModuleLoadError).
//
// The platform stand-ins and, later, the real packages install themselves
// with set(); tests swap single members and call reset() afterwards.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace Orvane::AcctUtils::Hooks {

using json = nlohmann::json;
using StringMap = std::map<std::string, std::string>;

struct Hooks {
    // --- account data files and server settings ---------------------------
    // True when the account has a non-empty data file.
    std::function<bool(const std::string& user)> has_ovuser_file;
    // True when that file is also readable by the effective user.
    std::function<bool(const std::string& user)> has_readable_ovuser_file;
    // The account's data (keys USER, DOMAIN, DOMAINS, OWNER, FEATURELIST, ...),
    // or nullopt when it cannot be loaded.
    std::function<std::optional<json>(const std::string& user)> loadovuserfile;
    // The server settings map (a copy).
    std::function<json()> loadovconf;

    // --- host and processes ------------------------------------------------
    std::function<std::string()> gethostname;
    // Whether the name-service cache daemon runs (never under another root).
    std::function<bool()> nscd_is_running;
    // A privileged helper call: (namespace, module, function, arguments) to
    // its answer; throws the helper's exception.
    std::function<json(const std::string& ns, const std::string& module, const std::string& function,
                       const json& args)>
        adminbin_call;

    // --- installation components -------------------------------------------
    // Orvane::Validate::Username::Mode::in_transfer_mode.
    std::function<bool()> in_transfer_mode;
    // Orvane::Config::LoadUserDomains: the whole domain -> account map of the
    // user-domains file (true_domains: of the true-user-domains file).
    std::function<StringMap(bool true_domains)> loaduserdomains;
    // Orvane::AcctUtils::Lookup::get_system_user: the system account behind a
    // mail-style name; throws or gives "" when there is none.
    std::function<std::string(const std::string& name)> get_system_user;
    // Orvane::DnsUtils::AskDnsAdmin: whether a DNS zone of that name exists.
    std::function<bool(const std::string& zone)> dns_zone_exists;
    // Orvane::Team::Config::get_mtime_team_config and
    // Orvane::Team::Features::get_max_team_feature_mtime (0 when unknown).
    std::function<double(const std::string& owner)> get_mtime_team_config;
    std::function<double(const std::string& owner, const std::string& team_user)> get_max_team_feature_mtime;
    // The team's own feature list for a team user (name -> value).
    std::function<std::optional<StringMap>(const std::string& owner, const std::string& team_user,
                                           const std::string& list)>
        load_team_featurelist;
};

// The hooks in force. Never throws.
const Hooks& get();
// Replaces the members of `h` that are set; returns the hooks in force.
const Hooks& set(const Hooks& h);
// Back to the defaults.
void reset();

// The defaults, for callers that wrap one of them.
Hooks defaults();

// Where the default account-data reader looks: the accounts directory
// (resolved under the root) and the server settings file.
inline constexpr const char* ORVANE_USERS_DIR = "/var/orvane/users";
inline constexpr const char* ORVANE_CONFIG_FILE = "/var/orvane/orvane.config";

}  // namespace Orvane::AcctUtils::Hooks
