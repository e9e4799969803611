// Orvane::Email::Accounts::Cache: whether a domain's cached entry of the
// mail-account database is fresh enough to skip a sync.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace Orvane::Email::Accounts::Cache {

// (key of the entry, modification time of its source file or nothing).
using Pair = std::pair<std::string, std::optional<double>>;

// 1 when, for every pair, the entry holds the key as a number that is not
// older than the source time (when one is given), not later than `latest`
// and not earlier than `earliest`; else 0.
int can_skip_sync(const nlohmann::json& entry, double earliest, double latest, const std::vector<Pair>& pairs);

}  // namespace Orvane::Email::Accounts::Cache
