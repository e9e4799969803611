// Orvane::Platform::Privileged: makes the account code use the real host
// name, name-service-cache test and privileged helper calls.
#pragma once

namespace Orvane::Platform::Privileged {

// Installs them into Orvane::AcctUtils::Hooks (called by
// Orvane::Platform::Accounts::install()).
void install();

}  // namespace Orvane::Platform::Privileged
