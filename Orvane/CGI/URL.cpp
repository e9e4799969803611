/*
 * Rebuilds the visitor's address from the CGI environment as scheme, host and path. The Host
 * header comes from the client, so it is used only when it consists of characters a host and port
 * can have; otherwise the server's own name and port take its place.
 */
#include "Orvane/CGI/URL.hpp"

#include <cctype>
#include <cstdlib>

#include "Orvane/HTTP.hpp"

namespace Orvane::CGI::URL {

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Letters, digits, ".", "-", ":" and brackets (an IPv6 address with a port).
bool is_plain_host(std::string_view host) {
    if (host.empty()) return false;
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':' && c != '[' &&
            c != ']')
            return false;
    return true;
}

}  // namespace

std::string get_client_url(std::optional<std::string_view> request_uri) {
    const bool https = HTTP::is_https();
    std::string host = env("HTTP_HOST");
    if (!is_plain_host(host)) {
        host = env("SERVER_NAME");
        if (!is_plain_host(host)) host = "localhost";
        const std::string port = env("SERVER_PORT");
        // The scheme's usual port is left out: 443 under https adds nothing, while 8443 gives
        // "host:8443".
        const bool default_port = port.empty() || port == (https ? "443" : "80");
        if (!default_port && is_plain_host(port)) host += ":" + port;
    }
    std::string uri = request_uri ? std::string(*request_uri) : env("REQUEST_URI");
    // Without a leading slash the path would run on into the host name.
    if (uri.empty() || uri.front() != '/') uri.insert(0, "/");
    return std::string(https ? "https://" : "http://") + host + uri;
}

}  // namespace Orvane::CGI::URL
