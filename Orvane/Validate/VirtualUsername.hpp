// Orvane::Validate::VirtualUsername: the rule for sub-account names
// (local@domain).
//
// A name is at most 254 bytes, holds an '@', its local part (before the
// first '@') is at most 64 bytes and passes the mailbox local-part rule, and
// its domain passes the customer-domain rule. The checks run in that order;
// the first that fails throws Validate::InvalidVirtualUsername with its own
// message and no stack trace.
#pragma once

#include <string_view>

namespace Orvane::Validate::VirtualUsername {

inline constexpr std::size_t MAX_LENGTH = 254;
inline constexpr std::size_t MAX_LOCAL_PART_LENGTH = 64;

// 1, or throws Validate::InvalidVirtualUsername.
int validate_or_die(std::string_view name);
// True when validate_or_die passes. Never throws.
bool is_valid(std::string_view name);

// The creation rule: a non-empty name whose local part holds only letters,
// digits, '.', '-' and '_', then validate_or_die. 1, or throws
// Validate::InvalidVirtualUsername.
int validate_for_creation_or_die(std::string_view name);
bool is_valid_for_creation(std::string_view name);

}  // namespace Orvane::Validate::VirtualUsername
