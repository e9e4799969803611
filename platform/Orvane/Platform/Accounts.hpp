// Orvane::Platform::Accounts: installs the stand-ins that the validation
// and account code calls (domain maps loader, system user of mail-style
// names, DNS zone test, transfer mode, team times and lists).
#pragma once

namespace Orvane::Platform::Accounts {

// Call once at program start (and in test fixtures).
void install();

}  // namespace Orvane::Platform::Accounts
