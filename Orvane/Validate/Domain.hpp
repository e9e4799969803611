// Orvane::Validate::Domain: the customer-domain rule, wildcard names and the
// throwing forms of the domain checks.
//
// A customer may own a name that passes validdomainname and is none of: a
// name with a reserved ending (.json, .lock, .localhost, .invalid, ... in any
// case), a disallowed full name, a name reserved to the panel's maker (unless
// this server is one of the maker's own), or a name beginning with "www.".
#pragma once

#include <string>
#include <string_view>

#include "Orvane/Validate/Domain/Tiny.hpp"
#include "Orvane/Validate/Errors.hpp"

namespace Orvane::Validate::Domain {

using Tiny::Check;

// The maker's network domain: a server whose host name ends in it may hold
// the maker-only names.
inline constexpr std::string_view MAKER_NETWORK_DOMAIN = "orvane.net";

// validdomainname of the name, or of the name after "*." when it holds "*.".
Check valid_wild_domainname(std::string_view name, bool quiet = false);

// 1, or throws Validate::InvalidDomain with the domain and the reason.
int valid_rfc_domainname_or_die(std::string_view name);
int valid_wild_domainname_or_die(std::string_view name);

// The customer rule. When `reason` is given it receives the explanation of
// the last refusal, or the name itself when the name passes. Never throws.
bool is_valid_orvane_domain(std::string_view name, std::string* reason = nullptr);

// 1, or throws Validate::DomainNotAllowed with the domain and the reason.
int valid_domainname_for_customer_or_die(std::string_view name);

// The maker's names (its two domains and every name under them, any case).
bool is_orvane_only_domain(std::string_view name);
// One of the fixed disallowed full names (exact comparison).
bool is_disallowed_domain(std::string_view name);
// Ends in one of the reserved endings, in any case.
bool has_disallowed_tld(std::string_view name);

// The wildcard mark, when present, stands first and is followed by a dot.
bool is_valid_wildcard_domain(std::string_view name);
// validdomainname, accepting a correctly placed wildcard.
Check validwildcarddomain(std::string_view name);

}  // namespace Orvane::Validate::Domain
