// Orvane::Cookies: the request's cookies (HTTP_COOKIE), parsed once per
// process.
//
// Unlike Orvane::HTTP::parse_cookie_string, these readers decode only %XX
// escapes: a "+" stays a "+".
#pragma once

#include <string_view>

#include "Orvane/HTTP.hpp"

namespace Orvane::Cookies {

// The cookies of HTTP_COOKIE, parsed on first use and kept for the process.
const HTTP::CookieMap& get_cookie_hashref();
// Parses HTTP_COOKIE again, replaces the kept map and returns it.
const HTTP::CookieMap& get_cookie_hashref_recache();
// The cookies of `text`: split at "; ", each at its first "=", every "%"
// with two hex digits turned into that byte; a later cookie of a name
// replaces an earlier one. Empty text gives an empty map. Never fails.
HTTP::CookieMap get_cookie_hashref_from_string(std::string_view text);

}  // namespace Orvane::Cookies
