// Orvane::CGI::URL: the address the visitor used for this request.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Orvane::CGI::URL {

// "https://" (Orvane::HTTP::is_https) or "http://", the host the visitor
// asked for (HTTP_HOST when it is a plain host name or address with an
// optional port, else SERVER_NAME with SERVER_PORT), then `request_uri`
// (REQUEST_URI by default; "/" when empty).
std::string get_client_url(std::optional<std::string_view> request_uri = std::nullopt);

}  // namespace Orvane::CGI::URL
