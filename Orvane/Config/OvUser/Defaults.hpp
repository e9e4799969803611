// Orvane::Config::OvUser::Defaults: the values an account's data starts
// from before its data file is read.
#pragma once

#include <string_view>
#include <utility>

namespace Orvane::Config::OvUser::Defaults {

// Name and default value of the account data keys that every account has.
inline constexpr std::pair<std::string_view, std::string_view> DEFAULTS_KV[] = {
    {"BWLIMIT", "0"},          // transfer limit in bytes, 0 = none
    {"CHILD_WORKLOADS", ""},   // comma-separated workload names
    {"CONTACTEMAIL", ""},
    {"CONTACTEMAIL2", ""},
    {"DEMO", "0"},             // 1: a demonstration account
    {"FEATURELIST", "default"},
    {"IP", ""},
    {"OWNER", "root"},         // the reseller that owns the account
    {"PLAN", "default"},
    {"QUOTA", "0"},            // disk quota in MiB, 0 = none
    {"STARTDATE", "0"},
    {"SUSPENDED", "0"},
};

}  // namespace Orvane::Config::OvUser::Defaults
