#include "Orvane/Team/Config.hpp"

#include "Orvane/Registry.hpp"

namespace Orvane::Team {
namespace {

const ConfigInterface& component() {
    const auto& c = Registry::provided<ConfigInterface>(CONFIG_MODULE);
    if (!c.get_team_user || !c.set_password)
        throw Exception::ModuleLoadError(
            {{"module", std::string(CONFIG_MODULE)}, {"error", "The module provides no team configuration calls."}});
    return c;
}

}  // namespace

nlohmann::json Config::get_team_user(std::string_view team_user) const {
    return component().get_team_user(owner_, std::string(team_user));
}

void Config::set_password(std::string_view team_user, std::string_view password) const {
    component().set_password(owner_, std::string(team_user), std::string(password));
}

}  // namespace Orvane::Team
