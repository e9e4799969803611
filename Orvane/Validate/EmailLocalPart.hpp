// Orvane::Validate::EmailLocalPart: the rule for the local part of a mailbox
// the panel creates (stricter than RFC 5322), and the reserved local parts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Orvane::Validate::EmailLocalPart {

// True for dot-separated runs of letters, digits and ! # $ - = ? ^ _ { } ~
// (no leading, trailing or doubled dot). Never throws.
bool is_valid(std::string_view local_part);

// (local part, domain) split at the first '@'; nullopt without an '@'.
std::optional<std::pair<std::string, std::string>> get_name_and_domain(std::string_view name);

// True when the local part is reserved (exact, case-sensitive).
bool is_reserved(std::string_view local_part);

// The reserved local parts, in no set order.
std::vector<std::string> list_reserved_localparts();

}  // namespace Orvane::Validate::EmailLocalPart
