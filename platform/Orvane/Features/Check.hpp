// Orvane::Features::Check (stand-in): whether an account has a feature.
//
// The account's data file (Orvane::Config::LoadOvUserFile) with the
// features of its feature lists (Orvane::Features::Orvane) decides, as
// Orvane::Features::Utils::ovuser_data_has_feature reads them. Registered as
// the component "Orvane::Features::Check" (an Orvane::FeatureCheckInterface).
#pragma once

#include <string>

namespace Orvane::Features::Check {

// False for an account without data. Never throws (but std::bad_alloc):
// a failure to read the feature lists is logged and counts as no feature.
bool check_feature_for_user(const std::string& user, const std::string& feature);

}  // namespace Orvane::Features::Check
