#include "platform/Orvane/Platform/ConfigLoaders.hpp"

#include "Orvane/AcctUtils/Hooks.hpp"
#include "Orvane/Config/HasOvUserFile.hpp"
#include "Orvane/Config/LoadOvConf.hpp"
#include "Orvane/Config/LoadOvUserFile.hpp"

namespace Orvane::Platform::ConfigLoaders {

void install() {
    namespace C = Orvane::Config;
    AcctUtils::Hooks::Hooks h;
    h.has_ovuser_file = [](const std::string& user) { return C::HasOvUserFile::has_ovuser_file(user); };
    h.has_readable_ovuser_file = [](const std::string& user) {
        return C::HasOvUserFile::has_readable_ovuser_file(user);
    };
    h.loadovuserfile = [](const std::string& user) -> std::optional<nlohmann::json> {
        auto data = C::LoadOvUserFile::load(user, {.quiet = true});
        if (data.empty()) return std::nullopt;
        return std::move(data.data());
    };
    h.loadovconf = [] { return C::LoadOvConf::loadovconf(); };
    AcctUtils::Hooks::set(h);
}

}  // namespace Orvane::Platform::ConfigLoaders
