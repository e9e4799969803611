// Orvane::BandwidthMgr (stand-in): whether any bandwidth-limit notification is on.
//
// On when the server setting "bandwidth_limit_notifications" is true (Orvane::Value::is_true); off
// when it is unset. Registered as the component "Orvane::BandwidthMgr" (an
// Orvane::CustInfo::Model::ServiceSwitchInterface).
#pragma once

#include <string_view>

namespace Orvane::BandwidthMgr {

inline constexpr std::string_view SETTING = "bandwidth_limit_notifications";

// Whether the service is on. Throws as the settings loader.
bool has_at_least_one_bandwidth_limit_notification_enabled();

}  // namespace Orvane::BandwidthMgr
