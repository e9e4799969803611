#include "platform/Orvane/API/WebmailApps.hpp"

#include "Orvane/Config/LoadOvConf.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::API::WebmailApps {

int list_webmail_apps(Orvane::Args&, Orvane::Result& result) {
    nlohmann::json apps = nlohmann::json::array();
    const auto& conf = Orvane::Config::LoadOvConf::loadovconf_not_copy();
    if (!conf.is_object() || !conf.contains("webmail_apps")) {
        result.data(apps);
        return 1;
    }
    const std::string list = Orvane::Value::to_text(conf["webmail_apps"]);
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string name = list.substr(start, comma - start);
        while (!name.empty() && name.front() == ' ') name.erase(0, 1);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (!name.empty()) apps.push_back({{"id", name}, {"displayname", name}});
        start = comma + 1;
    }
    result.data(apps);
    return 1;
}

namespace {
const bool registered =
    Orvane::Registry::add({"Orvane::API::WebmailApps", {}, {}, Interface{&list_webmail_apps}});
}

}  // namespace Orvane::API::WebmailApps
