// Orvane::Validate::IP: IPv6 addresses and prefixes, and the rules that take
// either family (plain addresses, CIDR or prefix forms, and ranges).
//
// Hand-written scanners; lengths are bytes. Nothing here throws.
#pragma once

#include <optional>
#include <string_view>

#include "Orvane/Validate/IP/v4.hpp"

namespace Orvane::Validate::IP {

using v4::is_valid_cidr4;
using v4::is_valid_ipv4;

// True for at most 8 colon-separated groups of 1 to 4 hex digits, with at
// most one "::" compression; a trailing dotted IPv4 form counts as two groups.
bool is_valid_ipv6(std::string_view text);

// True for "address/length" with a valid IPv6 address, exactly one '/' and
// 1 <= length <= 128.
bool is_valid_ipv6_prefix(std::string_view text);

// The IPv6 rule when the text holds ':', else the IPv4 rule.
bool is_valid_ip(std::string_view text);

// 4 or 6 for a valid address of that family, else nullopt.
std::optional<int> ip_version(std::string_view text);

// A plain address or an address with a mask/prefix length, either family.
bool is_valid_ip_cidr_or_prefix(std::string_view text);

// is_valid_ip_cidr_or_prefix, or a range "from-to": two IPv6 addresses, or an
// IPv4 address and an IPv4 fragment of its trailing octets in either order
// ("10.0.0.1-254", "10.0.0.1-10.0.0.9").
bool is_valid_ip_range_cidr_or_prefix(std::string_view text);

}  // namespace Orvane::Validate::IP
