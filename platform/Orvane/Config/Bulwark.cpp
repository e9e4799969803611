#include "platform/Orvane/Config/Bulwark.hpp"

#include "Orvane/Config/LoadOvConf.hpp"
#include "Orvane/CustInfo/Model.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Config::Bulwark {

bool is_enabled() {
    const auto& conf = Config::LoadOvConf::loadovconf_not_copy();
    const std::string key(SETTING);
    return conf.is_object() && conf.contains(key) && Value::is_true(conf[key]);
}

namespace {

const bool registered =
    Registry::add({"Orvane::Config::Bulwark", {}, {}, CustInfo::Model::ServiceSwitchInterface{[] { return is_enabled(); }}});

}  // namespace

}  // namespace Orvane::Config::Bulwark
