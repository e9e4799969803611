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
    HTTP::CookieMap out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("; ", start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(start, end - start);
        start = end + 2;
        if (piece.empty()) continue;
        const std::size_t eq = piece.find('=');
        std::string name = Encoder::URI::uri_decode_str_noform(piece.substr(0, eq));
        std::string value = eq == std::string_view::npos ? std::string()
                                                         : Encoder::URI::uri_decode_str_noform(piece.substr(eq + 1));
        out.insert_or_assign(std::move(name), std::move(value));
    }
    return out;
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
