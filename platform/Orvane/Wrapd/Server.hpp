// Orvane::Wrapd (stand-in): the privileged wrapper service.
//
// It listens on a Unix stream socket and serves one request per
// connection: an optional passed descriptor (Orvane::FDPass), then
// Wrap::REQUEST_PREFIX and one JSON map, read until the client shuts down
// its writing side. It dispatches on (namespace, module, function, action)
// to the handlers registered in code, runs the handler in a child process of
// its own (as the real service runs a helper program) under a time limit,
// writes one answer and closes. A handler that dies or overruns its time
// becomes an answer with "exit_code". Nothing of a request's values is ever
// logged.
//
//   Orvane::Wrapd::register_handler({"Orvane", "mail", "GET_QUOTA", "call"},
//       [](const Orvane::Wrapd::Request& r) { return Orvane::Wrapd::Reply::values({42}); });
//   Orvane::Wrapd::Server server({.socket_path = path});
//   pid_t pid = server.start();      // serves in a child process
//   ...
//   Orvane::Wrapd::Server::stop(pid);
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/FileUtils/Fd.hpp"

namespace Orvane::Wrapd {

using json = nlohmann::json;

struct Request {
    std::string namespace_;
    std::string module;
    std::string function;
    std::string action;
    json env = json::object();
    json data;
    int passed_fd = -1;  // the descriptor the client passed, or -1
    uid_t peer_uid = 0;  // the client's credentials (SO_PEERCRED)
    gid_t peer_gid = 0;
    pid_t peer_pid = 0;

    // For the "call" action: whether a list is wanted, and the arguments.
    bool wants_list() const;
    std::vector<json> call_args() const;
};

struct Reply {
    json answer;                     // written as JSON
    std::optional<std::string> raw;  // or these bytes as they stand

    // {status 1, error 0, statusmsg, data}.
    static Reply ok(json data, std::string statusmsg = "OK");
    // {status 0, error 1, statusmsg, data}.
    static Reply failure(std::string statusmsg, json data = nullptr);
    // A helper answer of the "call" action: its values, or its exception.
    static Reply values(std::vector<json> payload);
    static Reply exception(std::string cls, std::string error_string, json metadata = json::object(),
                           std::string error_id = {});
    static Reply bytes(std::string raw);
};

using Handler = std::function<Reply(const Request&)>;

struct Key {
    std::string namespace_;
    std::string module;
    std::string function;
    std::string action;  // "" serves every action
};

// Registers (or replaces) the handler of `key`.
void register_handler(const Key& key, Handler handler);
void clear_handlers();
// Registers the service's own handlers: PING of module "wrapd" answers
// "pong" for the "call" action.
void register_builtin_handlers();

struct ServerOptions {
    std::string socket_path;           // a file-system path (not resolved)
    double handler_timeout = 60;       // seconds a handler may run
    double request_timeout = 30;       // seconds to read a request
    std::size_t max_request = 4194304; // bytes of one request
    mode_t socket_mode = 0666;
};

class Server {
public:
    // Binds and listens (an old socket file at the path is replaced).
    // Throws Exception::IO::SocketOpenError / SocketBindError /
    // SocketListenError.
    explicit Server(ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Serves connections until SIGTERM or SIGINT, then removes the socket.
    void run();
    // Accepts and serves one connection (waits at most `wait` seconds for
    // it). True when one was served.
    bool serve_one(double wait = -1);
    // Forks a child that runs(); the parent's copy of the socket is closed.
    // Returns the child's pid. Throws Exception::IO::ForkError.
    pid_t start();
    // Ends a server started by start() and waits for it. Never throws.
    static void stop(pid_t pid) noexcept;

    const std::string& socket_path() const { return options_.socket_path; }

private:
    void serve(FileUtils::Fd conn);
    ServerOptions options_;
    FileUtils::Fd listener_;
    pid_t owner_;
};

}  // namespace Orvane::Wrapd
