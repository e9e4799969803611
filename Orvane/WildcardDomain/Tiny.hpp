// Orvane::WildcardDomain::Tiny: the two cheap wildcard-domain tests.
#pragma once

#include <string_view>

namespace Orvane::WildcardDomain::Tiny {

// The wildcard mark and the prefix of a wildcard name ("*.example.com").
inline constexpr char WILDCARD_MARK = '*';
inline constexpr std::string_view WILDCARD_PREFIX = "*.";

// True when the name begins with "*.". Never throws.
bool is_wildcard_domain(std::string_view name);

// True when the name holds '*' anywhere. Never throws.
bool contains_wildcard_domain(std::string_view name);

}  // namespace Orvane::WildcardDomain::Tiny
