// Orvane::Config::Bulwark (stand-in): whether brute-force protection is on.
//
// On when the server setting "bulwark_enabled" is true (Orvane::Value::is_true); off
// when it is unset. Registered as the component "Orvane::Config::Bulwark" (an
// Orvane::CustInfo::Model::ServiceSwitchInterface).
#pragma once

#include <string_view>

namespace Orvane::Config::Bulwark {

inline constexpr std::string_view SETTING = "bulwark_enabled";

// Whether the service is on. Throws as the settings loader.
bool is_enabled();

}  // namespace Orvane::Config::Bulwark
