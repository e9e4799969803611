#include "platform/Orvane/Security/Authn/TwoFactorAuth/Enabled.hpp"

#include "Orvane/Config/LoadOvConf.hpp"
#include "Orvane/CustInfo/Model.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Security::Authn::TwoFactorAuth::Enabled {

bool is_enabled() {
    const auto& conf = Config::LoadOvConf::loadovconf_not_copy();
    const std::string key(SETTING);
    return conf.is_object() && conf.contains(key) && Value::is_true(conf[key]);
}

namespace {

const bool registered =
    Registry::add({"Orvane::Security::Authn::TwoFactorAuth::Enabled", {}, {}, CustInfo::Model::ServiceSwitchInterface{[] { return is_enabled(); }}});

}  // namespace

}  // namespace Orvane::Security::Authn::TwoFactorAuth::Enabled
