#include "Orvane/HTTP.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "Orvane/Encoder/URI.hpp"
#include "Orvane/StringFunc/Case.hpp"
#include "Orvane/Time/HTTP.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::HTTP {

namespace {

// User agents that honour a cookie's port attribute.
constexpr std::string_view PORT_ATTRIBUTE_AGENTS[] = {"Lynx/", "w3m/", "Links (", "Konqueror/"};

std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

[[noreturn]] void invalid(std::string text) {
    Exception::Error::raw<Exception::InvalidParameter>(std::move(text)).rethrow();
}

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A text that may stand in a Set-Cookie attribute: no control character
// (CR and LF would end the header) and no ";" (it would start another one).
bool safe_attribute_text(std::string_view s) {
    return std::none_of(s.begin(), s.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7f || c == ';';
    });
}

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim_white(std::string_view s) {
    while (!s.empty() && is_white(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_white(s.back())) s.remove_suffix(1);
    return s;
}

// A q-value as a number; NaN counts as 0, so the sort stays a strict order.
double weight(std::string_view text) {
    const double w = Value::to_number(text);
    return std::isnan(w) ? 0 : w;
}

}  // namespace

CookieMap parse_cookie_string(std::string_view text) { return split_cookies(text, Encoder::URI::uri_decode_str); }

CookieMap split_cookies(std::string_view text, std::string (*decode)(std::string_view)) {
    CookieMap out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("; ", start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(start, end - start);
        start = end + 2;
        if (piece.empty()) continue;
        const std::size_t eq = piece.find('=');
        std::string name = decode(piece.substr(0, eq));
        std::string value = eq == std::string_view::npos ? std::string() : decode(piece.substr(eq + 1));
        out.insert_or_assign(std::move(name), std::move(value));
    }
    return out;
}

CookieMap get_cookies(std::optional<std::string_view> cookie_text) {
    if (cookie_text) return parse_cookie_string(*cookie_text);
    return parse_cookie_string(env("HTTP_COOKIE").value_or(""));
}

bool is_https() {
    const std::string value = env("HTTPS").value_or("");
    return value.size() == HTTPS_ON.size() && StringFunc::Case::ToLower(value) == HTTPS_ON;
}

std::string get_default_samesite_policy() { return std::string(DEFAULT_SAMESITE_POLICY); }

std::string _validate_samesite_policy(std::string_view policy) {
    if (policy.empty()) invalid("No SameSite policy was given.");
    auto it = SAMESITE_POLICY.find(StringFunc::Case::ToLower(policy));
    if (it == SAMESITE_POLICY.end()) invalid("The SameSite policy “" + std::string(policy) + "” is not known.");
    return it->second;
}

std::string _get_expired_date() { return std::string(EXPIRED_DATE); }

std::string cookie_builder(const std::vector<Cookie>& cookies) {
    if (cookies.empty()) return {};
    const std::string agent = env("HTTP_USER_AGENT").value_or("");
    if (agent.empty()) invalid("A cookie cannot be made for a request without a user agent.");
    const bool https = is_https();
    const std::string port = env("SERVER_PORT").value_or("");
    const bool port_attribute =
        all_digits(port) && std::any_of(std::begin(PORT_ATTRIBUTE_AGENTS), std::end(PORT_ATTRIBUTE_AGENTS),
                                        [&](std::string_view m) { return agent.find(m) != std::string::npos; });

    std::string out;
    for (const Cookie& c : cookies) {
        std::vector<std::string> attrs;
        std::string policy = get_default_samesite_policy();
        bool secure = false, insecure = false;
        for (const auto& [name, value] : c.options) {
            if (name.empty()) continue;
            if (!safe_attribute_text(name) || name.find('=') != std::string::npos || (value && !safe_attribute_text(*value)))
                invalid("The cookie option “" + Encoder::URI::uri_encode_str(name) +
                        "” holds a character that a cookie attribute cannot carry.");
            const std::string lname = StringFunc::Case::ToLower(name);
            const bool on = !value || Value::is_true(*value);
            if (lname == COOKIE_OPT_SAMESITE) {
                policy = _validate_samesite_policy(value.value_or(""));
            } else if (name == COOKIE_OPT_EXPIRED) {
                if (value && Value::is_true(*value)) attrs.push_back("expires=" + _get_expired_date());
            } else if (name == COOKIE_OPT_INSECURE) {
                insecure = insecure || on;
            } else if (lname == COOKIE_OPT_SECURE) {
                secure = secure || on;
            } else if (lname == COOKIE_OPT_EXPIRES && value && all_digits(*value) && value->size() <= 11) {
                attrs.push_back("expires=" + Time::HTTP::time2cookie(static_cast<std::time_t>(std::stoll(*value))));
            } else {
                attrs.push_back(value ? name + "=" + *value : name);
            }
        }
        secure = secure || (https && !insecure);
        if (policy == "None" && !secure) invalid("A cookie with the SameSite policy None must be secure.");
        attrs.push_back("SameSite=" + policy);
        if (secure) attrs.push_back("secure");
        if (port_attribute) attrs.push_back("port=" + port);
        std::sort(attrs.begin(), attrs.end());
        out += "Set-Cookie: " + Encoder::URI::uri_encode_str(c.name) + "=" + Encoder::URI::uri_encode_str(c.value);
        for (const auto& a : attrs) out += "; " + a;
        out += "\r\n";
    }
    return out;
}

std::vector<std::string> parse_accept_language(std::optional<std::string_view> header) {
    const std::string text = header ? std::string(*header) : env("HTTP_ACCEPT_LANGUAGE").value_or("");
    std::vector<std::pair<double, std::string>> weighted;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string_view piece = trim_white(std::string_view(text).substr(start, comma - start));
        start = comma + 1;
        if (piece.find_first_not_of(" \t\r\n\f\v;") == std::string_view::npos) continue;
        const std::size_t q = piece.rfind(";q=");
        if (q == std::string_view::npos)
            weighted.emplace_back(1.0, std::string(piece));
        else
            weighted.emplace_back(weight(piece.substr(q + 3)), std::string(piece.substr(0, q)));
    }
    std::stable_sort(weighted.begin(), weighted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> tags;
    tags.reserve(weighted.size());
    for (auto& [w, tag] : weighted) tags.push_back(std::move(tag));
    return tags;
}

std::vector<std::string> get_requested_session_locales() {
    std::vector<std::string> out;
    const std::string query = env("QUERY_STRING").value_or("");
    constexpr std::string_view key = "locale=";
    std::size_t begin = std::string::npos;
    if (query.starts_with(key)) {
        begin = key.size();
    } else if (const std::size_t at = query.find("&locale="); at != std::string::npos) {
        begin = at + 1 + key.size();
    }
    if (begin != std::string::npos) {
        const std::size_t end = std::min(query.find('&', begin), query.size());
        if (end > begin) out.push_back(query.substr(begin, end - begin));
    }
    const CookieMap cookies = get_cookies();
    auto it = cookies.find("session_locale");
    if (it != cookies.end() && Value::is_true(it->second)) out.push_back(it->second);
    return out;
}

std::vector<std::string> get_requested_locales() {
    std::vector<std::string> out = get_requested_session_locales();
    for (auto& tag : parse_accept_language()) out.push_back(std::move(tag));
    return out;
}

}  // namespace Orvane::HTTP
