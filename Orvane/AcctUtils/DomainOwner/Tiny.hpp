// Orvane::AcctUtils::DomainOwner::Tiny: which panel account owns a domain.
//
// The owner is found, in this order, by the owner of the domain's file in
// the valiases directory (when that account has account data), by the
// true-user-domains and user-domains maps, and, for a caller that is not the
// superuser, by the caller's own account data. Successes are remembered for
// the process; after build_domain_cache a domain missing from the map has no
// owner. A lookup that finds nothing gives DEFAULT_USER_TO_RETURN, or the
// caller's `default` whenever one is given (an empty one included, so that
// "no owner" reads as an empty text).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Orvane::AcctUtils::DomainOwner::Tiny {

inline constexpr const char* DEFAULT_USER_TO_RETURN = "nobody";

// How an owner was found.
inline constexpr const char* REASON_VALIASES = "owner of the domain’s valiases file";
inline constexpr const char* REASON_DOMAIN_FILES = "listed in the domain files";
inline constexpr const char* REASON_OWN_DATA = "listed in the caller’s own account data";

struct Options {
    // Returned instead of the fallback owner when given.
    std::optional<std::string> default_owner;
    // Skip the domain files (the valiases owner and own data still count).
    bool skiptruelookup = false;
};

struct OwnerAndReason {
    std::string owner;
    std::string reason;  // empty for the fallback, or for a map entry
};

// The owner's name (or the default / fallback). Throws only when the
// domain maps loader is needed and fails.
std::string getdomainowner(std::string_view domain, const Options& options = {});
OwnerAndReason getdomainowner_with_reason(std::string_view domain, const Options& options = {});
// 1 when a lookup with skiptruelookup finds a real owner, else 0.
int domain_has_owner(std::string_view domain);

// Loads the whole user-domains map (then unknown domains have no owner) /
// the true-user-domains map; throws when the loader fails.
const std::map<std::string, OwnerAndReason>& build_domain_cache();
const std::map<std::string, std::string>& build_truedomain_cache();
// Forgets both maps; returns 1.
int clearcache();

const std::map<std::string, OwnerAndReason>& get_cache();

// True when the domain can be looked up at all: 3 to 255 bytes of letters,
// digits, '.', '-', '_' and '*', no "..", no leading dot.
bool is_lookup_safe(std::string_view domain);

}  // namespace Orvane::AcctUtils::DomainOwner::Tiny
