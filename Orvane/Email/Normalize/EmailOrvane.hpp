// Orvane::Email::Normalize::EmailOrvane: the address of a hosted mail
// account as the panel stores it.
#pragma once

#include <string>
#include <string_view>

namespace Orvane::Email::Normalize::EmailOrvane {

// NUL bytes removed, surrounding white space trimmed, the domain (the text
// after the first '@') normalised as Validate::Domain::Normalize does. The
// local part keeps its letter case. Never throws.
std::string normalize(std::string_view address);

// normalize, then the local part scrubbed (EmailLocalPart::scrub) and the
// domain reduced to letters, digits, '-' and single inner dots. An address
// without '@' is scrubbed as a local part. Never throws.
std::string scrub(std::string_view address);

}  // namespace Orvane::Email::Normalize::EmailOrvane
