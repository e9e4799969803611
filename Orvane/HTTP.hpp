// Orvane::HTTP: request-side helpers around the CGI environment.
//
// Cookie reading (HTTP_COOKIE) and the Set-Cookie builder with its SameSite
// policy, the locales that the visitor asks for (the query's `locale`, the
// `session_locale` cookie, Accept-Language). The download client and its
// helpers are Orvane/HTTP/Client.hpp, a library of their own on libcurl.
//
// The requested locales are candidates only: they come from the visitor, and
// the locale layer validates each one before it is used for anything.
#pragma once

#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Orvane/Exception.hpp"

namespace Orvane::HTTP {

using CookieMap = std::map<std::string, std::string>;

// The value of HTTPS that web servers set for a request over TLS.
inline constexpr std::string_view HTTPS_ON = "on";
// True when the request came over TLS: HTTPS is "on" in any letter case
// (any other value, "off" included, is plain HTTP).
bool is_https();

// The SameSite policies by lower-case name, with their canonical spelling.
inline const std::map<std::string, std::string, std::less<>> SAMESITE_POLICY = {
    {"lax", "Lax"}, {"strict", "Strict"}, {"none", "None"}};
inline constexpr std::string_view DEFAULT_SAMESITE_POLICY = "Lax";
// A cookie date in the past, for deleting cookies.
inline constexpr std::string_view EXPIRED_DATE = "Thu, 01-Jan-1970 00:00:01 GMT";

// Options of cookie_builder (compared without regard to case).
inline constexpr std::string_view COOKIE_OPT_SAMESITE = "samesite";
inline constexpr std::string_view COOKIE_OPT_EXPIRED = "expired";    // true: expires at EXPIRED_DATE
inline constexpr std::string_view COOKIE_OPT_INSECURE = "insecure";  // never Secure from the HTTPS test
inline constexpr std::string_view COOKIE_OPT_SECURE = "secure";      // always Secure
inline constexpr std::string_view COOKIE_OPT_EXPIRES = "expires";    // epoch seconds (digits only)

// The cookies of `cookie_text` (default: HTTP_COOKIE), split at "; " and
// each at its first "="; names and values decoded by form rules. A later
// cookie of a name replaces an earlier one. Never fails.
CookieMap get_cookies(std::optional<std::string_view> cookie_text = std::nullopt);
CookieMap parse_cookie_string(std::string_view cookie_text = {});
// The same split with names and values decoded by `decode`.
CookieMap split_cookies(std::string_view cookie_text, std::string (*decode)(std::string_view));

// One cookie for cookie_builder. Options in any case; an option without a
// value is written as its bare name.
struct Cookie {
    std::string name;
    std::string value;
    std::map<std::string, std::optional<std::string>> options;
};

// The Set-Cookie header lines ("Set-Cookie: ...\r\n") of all the cookies:
// URI-encoded name and value, then the attributes sorted as text. A cookie is
// Secure with the secure option, or over HTTPS (is_https) without the
// insecure one; its
// SameSite policy defaults to DEFAULT_SAMESITE_POLICY.
// Throws Exception::InvalidParameter (text with a stack trace) when the
// request has no HTTP_USER_AGENT, for an unknown SameSite value, for the None
// policy on a cookie that is not Secure, and for an option name or value
// holding a control character or ";" (which would change the header).
std::string cookie_builder(const std::vector<Cookie>& cookies);

// DEFAULT_SAMESITE_POLICY.
std::string get_default_samesite_policy();
// The canonical spelling of `policy`; throws Exception::InvalidParameter
// (with a stack trace) for an empty or unknown one.
std::string _validate_samesite_policy(std::string_view policy);
// EXPIRED_DATE.
std::string _get_expired_date();

// The language tags of `header` (default: HTTP_ACCEPT_LANGUAGE, else empty)
// by preference: split at commas, pieces "tag;q=weight" sorted by weight,
// highest first (no weight is 1, a weight that is no number 0); equal
// weights keep their order.
std::vector<std::string> parse_accept_language(std::optional<std::string_view> header = std::nullopt);

// The locales asked for in this session (0 to 2): the undecoded `locale`
// value of QUERY_STRING, then the `session_locale` cookie when it is true.
std::vector<std::string> get_requested_session_locales();
// The session locales followed by the Accept-Language tags.
std::vector<std::string> get_requested_locales();

}  // namespace Orvane::HTTP
