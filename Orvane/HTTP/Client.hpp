// Orvane::HTTP::Client: a small HTTP(S) client for downloads, on libcurl.
//
// TLS certificates and host names are always verified; only http and https
// URLs are followed (redirects too, at most MAX_REDIRECTS). A download is
// written to a temporary file beside its target and renamed into place only
// when it succeeded, so the target is never left half-written. Downloaded
// files have mode 0600.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Orvane::HTTP {

class Client {
public:
    static constexpr long MAX_REDIRECTS = 5;
    static constexpr long CONNECT_TIMEOUT = 30;  // seconds
    static constexpr long TRANSFER_TIMEOUT = 300;

    struct Response {
        bool success = false;
        long status = 0;     // the HTTP status, or 599 when no answer came
        std::string reason;  // the status line's reason, or the transfer error
    };

    // Throws Exception::Generic when libcurl cannot be set up.
    Client();
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Fetches `url` into the file `path`. With `conditional`, an existing
    // file's modification time is sent as If-Modified-Since and a 304 answer
    // leaves the file as it is. A 2xx answer replaces the file (its time set
    // from Last-Modified when given); success is a 2xx or 304 status.
    // Never throws for a failed transfer; it reports it in the Response.
    Response mirror(std::string_view url, const std::string& path, bool conditional = true);

private:
    void* curl_;
};

// The shared HTTP client, made on first use.
Client& httpclient();

// Downloads `url` to `path` (default: a new temporary file that is kept) and
// gives the path. Without `mirror` the whole document is always fetched;
// with it an unchanged document is not fetched again. Throws
// Exception::InvalidParameter for an empty URL and Exception::Generic naming
// the URL, the file, the status and the reason when the transfer fails.
std::string download_to_file(std::string_view url, std::optional<std::string> path = std::nullopt,
                             bool mirror = false);

}  // namespace Orvane::HTTP
