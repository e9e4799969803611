// Orvane::Validate::Domain::Normalize: a domain name in the form the panel
// stores and compares.
#pragma once

#include <string>
#include <string_view>

namespace Orvane::Validate::Domain::Normalize {

// The name with surrounding white space removed, A-Z lower-cased and one
// final dot removed. Never throws; the result is not validated.
std::string normalize(std::string_view domain);

}  // namespace Orvane::Validate::Domain::Normalize
