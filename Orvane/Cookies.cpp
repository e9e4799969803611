#include "Orvane/Cookies.hpp"

#include <cstdlib>
#include <optional>

#include "Orvane/Encoder/URI.hpp"

namespace Orvane::Cookies {

namespace {

std::optional<HTTP::CookieMap>& cache() {
    static std::optional<HTTP::CookieMap> map;
    return map;
}

}  // namespace

HTTP::CookieMap get_cookie_hashref_from_string(std::string_view text) {
    return HTTP::split_cookies(text, Encoder::URI::uri_decode_str_noform);
}

const HTTP::CookieMap& get_cookie_hashref_recache() {
    const char* text = std::getenv("HTTP_COOKIE");
    cache() = get_cookie_hashref_from_string(text ? text : "");
    return *cache();
}

const HTTP::CookieMap& get_cookie_hashref() {
    if (!cache()) return get_cookie_hashref_recache();
    return *cache();
}

}  // namespace Orvane::Cookies
