// Orvane::AcctUtils::Suspended: whether an account is suspended.
#pragma once

#include <string_view>

namespace Orvane::AcctUtils::Suspended {

// True when the account's marker file exists in the suspended-accounts
// directory. A name that is not a valid system account name is never looked
// up (false). Never throws.
bool is_suspended(std::string_view account);

}  // namespace Orvane::AcctUtils::Suspended
