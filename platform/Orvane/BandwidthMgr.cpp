#include "platform/Orvane/BandwidthMgr.hpp"

#include "Orvane/Config/LoadOvConf.hpp"
#include "Orvane/CustInfo/Model.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::BandwidthMgr {

bool has_at_least_one_bandwidth_limit_notification_enabled() {
    const auto& conf = Config::LoadOvConf::loadovconf_not_copy();
    const std::string key(SETTING);
    return conf.is_object() && conf.contains(key) && Value::is_true(conf[key]);
}

namespace {

const bool registered =
    Registry::add({"Orvane::BandwidthMgr", {}, {}, CustInfo::Model::ServiceSwitchInterface{[] { return has_at_least_one_bandwidth_limit_notification_enabled(); }}});

}  // namespace

}  // namespace Orvane::BandwidthMgr
