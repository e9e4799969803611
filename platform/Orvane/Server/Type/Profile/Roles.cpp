#include "platform/Orvane/Server/Type/Profile/Roles.hpp"

#include <algorithm>

#include "Orvane/Config/LoadOvConf.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Security/Authz.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Server::Type::Profile::Roles {

std::vector<std::string> disabled_roles() {
    const auto& conf = Config::LoadOvConf::loadovconf_not_copy();
    std::vector<std::string> out;
    auto it = conf.find(DISABLED_ROLES_SETTING);
    if (it == conf.end()) return out;
    const std::string text = Value::to_text(*it);
    std::string word;
    for (char c : text + ",") {
        if (c == ',' || c == ' ' || c == '\t') {
            if (!word.empty()) out.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return out;
}

void verify_roles_enabled(const std::vector<std::string>& roles) {
    const std::vector<std::string> disabled = disabled_roles();
    nlohmann::json off = nlohmann::json::array();
    std::string list;
    for (const auto& r : roles)
        if (std::find(disabled.begin(), disabled.end(), r) != disabled.end()) {
            off.push_back(r);
            list += (list.empty() ? "" : ", ") + r;
        }
    if (!off.empty())
        throw Exception::Server::RoleNotEnabled("This server does not have the required roles enabled: [_1].", {list},
                                                {{"roles", off}});
}

namespace {
const bool registered = Registry::add({ROLES_MODULE, {}, {}, RolesInterface{&verify_roles_enabled}});
}  // namespace

}  // namespace Orvane::Server::Type::Profile::Roles
