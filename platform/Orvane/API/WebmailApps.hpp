// Orvane::API::WebmailApps (stand-in): the webmail clients the server offers.
//
// list_webmail_apps() gives one map {id, displayname} per name of the
// comma-separated server setting `webmail_apps` (none when unset).
// Registered as the component "Orvane::API::WebmailApps".
#pragma once

#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

namespace Orvane::API::WebmailApps {

std::vector<nlohmann::json> list_webmail_apps();

struct Interface {
    std::function<std::vector<nlohmann::json>()> list_webmail_apps;
};

}  // namespace Orvane::API::WebmailApps
