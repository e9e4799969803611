// Fuzz target: the cookie readers, the Set-Cookie builder, Accept-Language
// and the query-string readers. A built header must never carry a line
// break other than the one ending each Set-Cookie line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Orvane/Cookies.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/HTTP.hpp"
#include "Orvane/HTTP/QueryString.hpp"
#include "Orvane/HTTP/QueryString/Legacy.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)Orvane::HTTP::parse_cookie_string(text);
    const auto cookies = Orvane::Cookies::get_cookie_hashref_from_string(text);
    (void)Orvane::HTTP::parse_accept_language(text);
    (void)Orvane::HTTP::QueryString::parse_query_string_sr(text);
    (void)Orvane::HTTP::QueryString::Legacy::legacy_parse_query_string_sr(text);

    ::setenv("HTTP_USER_AGENT", "fuzz", 1);
    if (size > 0 && (data[0] & 1)) ::setenv("HTTPS", "on", 1); else ::unsetenv("HTTPS");
    Orvane::HTTP::Cookie c{"c", text, {}};
    for (const auto& [k, v] : cookies) c.options[k] = v;
    try {
        const std::string header = Orvane::HTTP::cookie_builder({c});
        std::size_t pos = 0;
        while (pos < header.size()) {
            const std::size_t end = header.find("\r\n", pos);
            if (end == std::string::npos || header.compare(pos, 12, "Set-Cookie: ") != 0) std::abort();
            if (header.substr(pos, end - pos).find_first_of("\r\n") != std::string::npos) std::abort();
            pos = end + 2;
        }
    } catch (const Orvane::Exception::InvalidParameter&) {
        // refused options
    }
    return 0;
}
