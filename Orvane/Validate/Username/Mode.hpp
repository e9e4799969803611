// Orvane::Validate::Username::Mode: switches that change the user-name rules.
#pragma once

#include <string>
#include <vector>

namespace Orvane::Validate::Username::Mode {

// Marker file whose presence lets panel account names begin with a digit.
inline constexpr const char* LEADING_DIGITS_MARKER = "/etc/orvane/allow_leading_digits_in_usernames";

// 1 when the marker exists (under the installation root), else 0; tested
// once per process. Never throws.
int allows_leading_digits();

// Whether the account-transfer tools are running (an installation component;
// false unless one says so). Never throws.
bool in_transfer_mode();

// Extra reserved names of the installation (none in this system).
std::vector<std::string> additional_reserved_usernames();

// Forgets the kept leading-digits answer.
void _clear_cache();

}  // namespace Orvane::Validate::Username::Mode
