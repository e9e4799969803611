// Orvane::Validate::Domain::Tiny: the shape of a domain name and the rule
// for each of its labels.
//
// A name is at most 254 bytes, holds a dot, ends in an alphanumeric or an
// internationalised ("xn--") label, and is no IP address; every label is 1 to
// 63 letters, digits and inner hyphens. A failing check logs a warning naming
// the domain or the label unless `quiet` is set. Nothing here throws.
#pragma once

#include <string>
#include <string_view>

namespace Orvane::Validate::Domain::Tiny {

inline constexpr std::size_t MAX_DOMAIN_LENGTH = 254;
inline constexpr std::size_t MAX_LABEL_LENGTH = 63;

// Outcome of a check: status, and a localised explanation on failure (on
// success a short fixed text, or the name itself for validdomainname).
struct Check {
    bool status = false;
    std::string message;
    explicit operator bool() const { return status; }
};

// The basic shape of a name (length, ending, a dot, not an IP address).
Check domain_meets_basic_requirements(std::string_view name, bool quiet = false);

// The basic shape and every label; the message is the name on success.
Check validdomainname(std::string_view name, bool quiet = false);

// One label: 1..63 bytes of [A-Za-z0-9-], neither end a hyphen.
bool is_valid_label(std::string_view label);

}  // namespace Orvane::Validate::Domain::Tiny
