// Orvane::DB::Utils: the database owner name of an account.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Orvane::DB::Utils {

// The account name with every '.' made '_' (database servers refuse dots in
// owner names). Never throws.
std::string username_to_dbowner(std::string_view user);
std::optional<std::string> username_to_dbowner(const std::optional<std::string>& user);

}  // namespace Orvane::DB::Utils
