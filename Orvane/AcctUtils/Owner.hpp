// Orvane::AcctUtils::Owner: which account (reseller) owns an account.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Orvane::AcctUtils::Owner {

// The owner of accounts that have none.
inline constexpr const char* DEFAULT_OWNER = "root";

// The account's owner: from the account-owner map, else the OWNER of its
// account data (remembered), else DEFAULT_OWNER; DEFAULT_OWNER for the
// system accounts and for accounts without readable account data; "" for a
// mail-style name without a system account behind it, or a name that cannot
// be an account (leading dot, characters outside [A-Za-z0-9_.-]); nullopt
// (with a warning) for an empty name. Throws when the owner map cannot be
// loaded.
std::optional<std::string> getowner(std::string_view account);

// Loads the whole account-owner map; returns 1.
int build_trueuserowners_cache();
// Forgets it.
void clearcache();

}  // namespace Orvane::AcctUtils::Owner
