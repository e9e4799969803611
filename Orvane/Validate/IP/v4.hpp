// Orvane::Validate::IP::v4: the IPv4 address and CIDR rules.
//
// Hand-written scanners; lengths are bytes. Nothing here throws.
#pragma once

#include <string_view>

namespace Orvane::Validate::IP::v4 {

// True for four dot-separated decimal octets 0..255 without leading zeros,
// the first one not 0 ("0.1.2.3", "01.2.3.4", "1.2.3" and "256.1.1.1" fail).
bool is_valid_ipv4(std::string_view text);

// True for "address/mask" with a valid address and 1 <= mask <= 32, exactly
// one '/' and a mask of digits only.
bool is_valid_cidr4(std::string_view text);

}  // namespace Orvane::Validate::IP::v4
