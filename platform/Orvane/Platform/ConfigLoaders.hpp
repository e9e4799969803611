// Orvane::Platform::ConfigLoaders: makes the account lookups read account
// data and server settings through the configuration packages
// (Orvane::Config::HasOvUserFile, LoadOvUserFile and LoadOvConf).
#pragma once

namespace Orvane::Platform::ConfigLoaders {

// Call once at program start (Platform::Accounts::install calls it).
void install();

}  // namespace Orvane::Platform::ConfigLoaders
