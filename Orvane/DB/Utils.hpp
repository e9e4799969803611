// Orvane::DB::Utils: the database owner name of an account.
#pragma once

#include <string>
#include <string_view>

namespace Orvane::DB::Utils {

// The account name with every '.' made '_' (database servers refuse dots in
// owner names). A missing name stays missing: callers keep their nullopt.
// Never throws.
std::string username_to_dbowner(std::string_view user);

}  // namespace Orvane::DB::Utils
