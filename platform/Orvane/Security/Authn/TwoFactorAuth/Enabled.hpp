// Orvane::Security::Authn::TwoFactorAuth::Enabled (stand-in): whether two-factor authentication is on.
//
// On when the server setting "twofactorauth_enabled" is true (Orvane::Value::is_true); off
// when it is unset. Registered as the component "Orvane::Security::Authn::TwoFactorAuth::Enabled" (an
// Orvane::CustInfo::Model::ServiceSwitchInterface).
#pragma once

#include <string_view>

namespace Orvane::Security::Authn::TwoFactorAuth::Enabled {

inline constexpr std::string_view SETTING = "twofactorauth_enabled";

// Whether the service is on. Throws as the settings loader.
bool is_enabled();

}  // namespace Orvane::Security::Authn::TwoFactorAuth::Enabled
