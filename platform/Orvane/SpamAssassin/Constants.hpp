// Orvane::SpamAssassin::Constants (stand-in): fixed values of the spam checker.
#pragma once

#include <string_view>

namespace Orvane::SpamAssassin::Constants {

// The score from which a message is spam, when the account sets none.
inline constexpr int DEFAULT_REQUIRED_SCORE = 5;
// The mail server's system spam filter (a production path).
inline constexpr std::string_view SYSTEM_SPAM_FILTER_FILE = "/etc/exim4/orvane_system_filter_spam";

}  // namespace Orvane::SpamAssassin::Constants
