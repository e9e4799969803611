// Orvane::AcctUtils::DomainOwner: checks built on the domain-owner lookup.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Orvane/AcctUtils/DomainOwner/Tiny.hpp"

namespace Orvane::AcctUtils::DomainOwner {

using Tiny::getdomainowner;
using Tiny::getdomainowner_with_reason;
using Tiny::Options;

// 1 when the domain's owner is exactly `user` (a name, or a uid in digits),
// else 0. Throws Exception::InvalidParameter for an empty domain, an empty
// user, or a uid without an account.
int is_domain_owned_by(std::string_view domain, std::string_view user);

// The owner listed in the true-user-domains file; else the options'
// default when given; else the fallback owner. Never throws.
std::string gettruedomainowner(std::string_view domain, const Options& options = {});

// The outcome of the level check: ok, or the first level (from the top)
// that belongs to someone else (with its owner) or is a DNS zone nobody here
// owns (owner empty).
struct LevelCheck {
    bool ok = true;
    std::string level;
    std::string owner;
    explicit operator bool() const { return ok; }
};

// Walks the domain's levels from the top ("com", "example.com",
// "a.example.com"): a level owned by another account fails unless `user` is
// a reseller that owns that account; a level without owner fails when a DNS
// zone of its name exists. A leading "www." is dropped and the name
// lower-cased first. Throws when the DNS zone test cannot be reached.
LevelCheck check_each_domain_level_for_ownership(std::string_view user, std::string_view domain);

}  // namespace Orvane::AcctUtils::DomainOwner
