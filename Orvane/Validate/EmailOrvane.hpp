// Orvane::Validate::EmailOrvane: the rule for an address of a mail account
// the panel hosts, and splitting such an address.
//
// The local part follows the mailbox rule (Validate::EmailLocalPart), the
// domain the domain rule (Validate::Domain::Tiny::validdomainname). Nothing
// here throws.
#pragma once

#include <string>
#include <string_view>

namespace Orvane::Validate::EmailOrvane {

// True for local@domain whose local part and domain pass their rules.
bool is_valid(std::string_view address);

struct NameAndDomain {
    std::string name;    // the text before the first '@' (all of it without one)
    std::string domain;  // the text after it ("" without one)
};
// Split at the first '@'.
NameAndDomain get_name_and_domain(std::string_view address);

}  // namespace Orvane::Validate::EmailOrvane
