// Orvane::AcctUtils::Lookup::Webmail: whether a name has the shape of a
// mail-style user (local@domain), and its normal form.
//
// Mail logins may separate the parts with '+', '%' or ':' instead of '@';
// normalize_webmail_user turns those into '@'.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Orvane::AcctUtils::Lookup::Webmail {

// Longer than 4 bytes, exactly one separator ('@', '+', '%' or ':') and it is
// the only '@'-like mark; neither the first nor the last byte is a separator
// or '.', and no separator stands in the two bytes before the last.
int is_webmail_user(std::string_view name);
// The same with '@' as the only separator and no blank or '/'.
int is_strict_webmail_user(std::string_view name);

// The name with '+', '%' and ':' made '@'.
std::string normalize_webmail_user(std::string_view name);
// Its two parts, split at the first '@' (domain empty without one).
std::pair<std::string, std::string> normalize_webmail_user_parts(std::string_view name);

}  // namespace Orvane::AcctUtils::Lookup::Webmail
