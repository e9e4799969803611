// Orvane::Features::Utils: one feature in an account's data.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Orvane::Features::Utils {

// A feature's key in account data: "FEATURE-" and the name in upper case.
std::string _make_feature_key(std::string_view feature);

// The value that switches a feature off.
inline constexpr const char* OFF_VALUE = "0";

// 0 when the feature's key holds OFF_VALUE, else 1 (a missing key means on).
// Throws Exception::MissingParameter when the data or the feature is missing.
int ovuser_data_has_feature(const nlohmann::json& ovuser_data, std::string_view feature);

}  // namespace Orvane::Features::Utils
