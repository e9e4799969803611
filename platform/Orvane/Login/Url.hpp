// Orvane::Login::Url (stand-in): where a service's login page is.
//
// generate_login_url(service) is the server setting `<service>_login_url`
// ("orvane_login_url", "webmail_login_url") when set, else
// "https://<host>:<port>/" with the host from SERVER_NAME (else
// "localhost") and the service's standard port (panel 2083, webmail 2096).
// Registered as the component "Orvane::Login::Url".
#pragma once

#include <functional>
#include <string>

namespace Orvane::Login::Url {

inline constexpr const char* SERVICE_PANEL = "orvane";
inline constexpr const char* SERVICE_WEBMAIL = "webmail";

// Throws Exception::InvalidParameter for another service.
std::string generate_login_url(const std::string& service);

struct Interface {
    std::function<std::string(const std::string& service)> generate_login_url;
};

}  // namespace Orvane::Login::Url
