// Orvane::Email::Normalize::EmailLocalPart: the local part of a hosted mail
// account as the panel stores it.
#pragma once

#include <string>
#include <string_view>

namespace Orvane::Email::Normalize::EmailLocalPart {

// NUL bytes removed and surrounding white space trimmed. Never throws.
std::string normalize(std::string_view local_part);

// normalize, then every character outside the mailbox set (letters, digits,
// ! # $ - = ? ^ _ { } ~ and the dot) deleted, runs of dots made one and dots
// at either end removed. The result may be empty; it never holds '/', '@',
// white space or a control character. Never throws.
std::string scrub(std::string_view local_part);

}  // namespace Orvane::Email::Normalize::EmailLocalPart
