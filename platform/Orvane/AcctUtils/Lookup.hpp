// Orvane::AcctUtils::Lookup (stand-in): the system account behind a
// mail-style name.
#pragma once

#include <string>
#include <string_view>

namespace Orvane::AcctUtils::Lookup {

// The account that owns the domain of local@domain; "" when the name has no
// '@' or the domain has no owner. Never throws.
std::string get_system_user(std::string_view name);

// Makes the account lookups use it.
void install();

}  // namespace Orvane::AcctUtils::Lookup
