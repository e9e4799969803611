// Orvane::API::WebmailApps (stand-in): the webmail clients the server offers.
//
// list_webmail_apps(args, result) puts one map {id, displayname} per name of
// the comma-separated server setting `webmail_apps` (none when unset) into
// the result's data, as an API function does; returns 1.
// Registered as the component "Orvane::API::WebmailApps".
#pragma once

#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/Args.hpp"
#include "Orvane/Result.hpp"

namespace Orvane::API::WebmailApps {

int list_webmail_apps(Orvane::Args& args, Orvane::Result& result);

struct Interface {
    std::function<int(Orvane::Args&, Orvane::Result&)> list_webmail_apps;
};

}  // namespace Orvane::API::WebmailApps
