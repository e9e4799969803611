// Orvane::AccessControl (stand-in): who may act on an account.
//
// A user may act on an account that is its own, or whose owner (reseller,
// or the superuser) it is (Orvane::AcctUtils::Owner). Registered as the
// component "Orvane::AccessControl" (an Orvane::AccessControlInterface).
#pragma once

#include <string>

namespace Orvane::AccessControl {

// Never throws (but std::bad_alloc): an owner that cannot be read means no.
bool user_has_access_to_account(const std::string& user, const std::string& account);

}  // namespace Orvane::AccessControl
