// Orvane::Wrap: the client of the privileged wrapper service.
//
// Work that needs rights the calling process lacks is one request per
// connection to the service's Unix stream socket: an optional passed
// descriptor, then REQUEST_PREFIX and one JSON map (version, namespace,
// module, function, action, env, data); the client then shuts down its
// writing side and reads the service's one JSON answer map until the
// service closes the connection. The service must run as trusted_peer_uid
// (SO_PEERCRED), so a socket planted by someone else is never talked to.
//
// The client never throws for a failed call: it answers with a map of
// status 0, error 1 and a statusmsg, logs a warning and, unless no_overror
// is set, records the error text in Orvane::OVERROR under Orvane::context.
// Request and answer are never logged with their values: above debug level
// 2 only the names of the call, the names of the environment variables and
// the sizes are written to standard error.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Orvane/Orvane.hpp"  // context, OVERROR

namespace Orvane::Wrap {

using json = nlohmann::json;

// Fixed locations and texts (the socket path is resolved through
// Orvane::Paths).
inline constexpr std::string_view OVWRAPD_SOCKET_PATH = "/var/run/ovwrapd.sock";
inline constexpr std::string_view REQUEST_PREFIX = "OVWRAP1\n";
inline constexpr std::string_view VERSION = "1";
inline constexpr std::string_view DEFAULT_NAMESPACE = "Orvane";
inline constexpr std::string_view DEFAULT_CONTEXT = "ovwrap";
// The name of the descriptor-passing component (Orvane::FDPass).
inline constexpr std::string_view FDPASS_MODULE = "Orvane::FDPass";
// Bytes read at a time from the socket.
inline constexpr std::size_t READ_BLOCK = 262144;
// The largest answer read into memory (a larger one is a failure; stream it).
inline constexpr std::size_t MAX_ANSWER_LENGTH = std::size_t{64} << 20;

// The uid the service must run as (0 in production; a test or the demo may
// set its own when it runs the stand-in without the superuser's rights).
inline uid_t trusted_peer_uid = 0;

// What the client needs from the descriptor-passing component: sends `fd`
// over the Unix socket `socket_fd`; false (errno set) on failure.
struct FDPassInterface {
    std::function<bool(int socket_fd, int fd)> send;
};

struct Request {
    std::string namespace_;  // DEFAULT_NAMESPACE in messages when empty
    std::string module;
    std::string function;
    std::string action;
    json env = json::object();  // the allowed environment (Wrap::Config)
    json data;                  // the arguments of the call
    std::optional<int> stream;  // copy the answer into this descriptor
    bool nowait = false;        // do not read an answer
    std::optional<int> fdpass;  // pass this descriptor before the request
    bool no_overror = false;    // record nothing in OVERROR
};

struct Response {
    // The answer map, or the client's own result map.
    json map;
    // After a successful answer: the answer's raw text ("response_ref").
    std::optional<std::string> response_ref;
};

// Sends the request and returns the answer (see the package comment).
// The client's own maps: a failure {status 0, error 1, statusmsg}; a nowait
// call {status 1, error 0, sent 1}; a streamed call {status 1, error 0,
// streamed 1}. Never throws (except std::bad_alloc); errno unchanged.
Response send_ovwrapd_request(const Request& request);
// The same with no_overror set.
Response send_ovwrapd_request_no_overror(Request request);

// The error text of an answer's data: a text is itself; a map gives its
// statusmsg, message or error; a list its first element; else a fixed text.
std::string _error_as_text(const json& data);

// Records `text` in OVERROR under the current context (setting the context
// to DEFAULT_CONTEXT when it is empty).
void record_error(std::string text);

}  // namespace Orvane::Wrap
