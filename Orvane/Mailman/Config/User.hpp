// Orvane::Mailman::Config::User: the mailing-list manager's configuration
// of the current account's lists, as the account may read it (the
// manager's component, Orvane::Mailman::Interface, keeps a cache of it below
// the account's home directory).
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace Orvane::Mailman::Config {

class User {
public:
    // The configuration of list id `listid` ("name_domain"): a map with
    // "owners" (a list of addresses) and one value per privacy option;
    // nothing when the list has no configuration or it cannot be had.
    // Throws Exception::ModuleLoadError without the manager's component.
    static std::optional<nlohmann::json> fetch_config(const std::string& listid);
    // Drops the cached configuration: 0, or the errno of the failure.
    // Throws as fetch_config.
    static int purge(const std::string& listid);
};

}  // namespace Orvane::Mailman::Config
