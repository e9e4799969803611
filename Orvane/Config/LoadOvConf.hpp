// Orvane::Config::LoadOvConf: the server settings for the rest of the
// system.
//
// Keys read across the system include the road switches "acctrevive",
// "acctrevive_sub" and "invite_sub", "docroot", "proxysubdomains" and
// "default_login_theme". Values are texts as written in the settings file
// (a name without a value is null); test them with Orvane::Value.
#pragma once

#include <nlohmann/json.hpp>

namespace Orvane::Config::LoadOvConf {

// A new copy of the settings (an empty map when there are none).
// Throws as Orvane::Config::OvConfGuard's constructor.
nlohmann::json loadovconf();

// The process's shared settings map, not a copy: callers must not change it.
// The reference stays valid for the process; its content is refreshed by
// later calls when the settings file changes. The memory cache answers
// while the settings file keeps its time, so a second call reads no file.
// Throws as Orvane::Config::OvConfGuard's constructor.
const nlohmann::json& loadovconf_not_copy();

}  // namespace Orvane::Config::LoadOvConf
