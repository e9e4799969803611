#include "platform/Orvane/Wrapd/Server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <tuple>

#include "Orvane/AdminBin/Serializer.hpp"
#include "Orvane/Autodie.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/ForkAsync.hpp"
#include "Orvane/Value.hpp"
#include "Orvane/Wrap.hpp"
#include "platform/Orvane/FDPass.hpp"

namespace Orvane::Wrapd {
namespace {

using FileUtils::Fd;
using Clock = std::chrono::steady_clock;

volatile sig_atomic_t stop_requested = 0;
void on_stop(int) { stop_requested = 1; }

using KeyTuple = std::tuple<std::string, std::string, std::string, std::string>;

std::map<KeyTuple, Handler>& handlers() {
    static std::map<KeyTuple, Handler> h;
    return h;
}

const Handler* find_handler(const Request& r) {
    auto& h = handlers();
    auto it = h.find({r.namespace_, r.module, r.function, r.action});
    if (it == h.end()) it = h.find({r.namespace_, r.module, r.function, ""});
    return it == h.end() ? nullptr : &it->second;
}

int ms_left(Clock::time_point deadline) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return ms < 0 ? 0 : static_cast<int>(std::min<long long>(ms, 1 << 30));
}

Clock::time_point after(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// One message from the client; a descriptor that came with it goes to
// `passed` (extra ones are closed). Returns the bytes read, 0 at the end,
// -1 on error.
ssize_t receive(int fd, char* buf, std::size_t size, int& passed) {
    iovec iov{buf, size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] = {};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do {
        n = ::recvmsg(fd, &msg, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    bool had_fd = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int got = -1;
            std::memcpy(&got, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
            if (passed < 0) {
                passed = got;
                had_fd = true;
            } else {
                ::close(got);
            }
        }
    }
    // The byte that carried the descriptor is not part of the request.
    if (had_fd && n == 1 && buf[0] == FDPass::PASS_BYTE) return -2;
    return n;
}

std::string answer_bytes(const Reply& reply) {
    if (reply.raw) return *reply.raw;
    return AdminBin::Serializer::Dump(reply.answer);
}

std::string call_name(const Request& r) { return r.namespace_ + "/" + r.module + "/" + r.function; }

Reply exited(const Request& r, int status, const std::string& why) {
    Reply reply;
    // An exit answer names the status; its text is the client's to make.
    reply.answer = {{"status", 0},
                    {"statusmsg", "The helper “" + call_name(r) + "” " + why},
                    {"exit_code", status == 0 ? 1 : status},
                    {"data", nullptr}};
    return reply;
}

// Runs the handler in a child process and gives the bytes to answer with.
std::string run_handler(const Handler& handler, const Request& r, double timeout) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return answer_bytes(Reply::failure("The service could not start the helper."));
    Fd reader(ends[0]), writer(ends[1]);
    ForkAsync::flush_standard_streams();
    const pid_t pid = ::fork();
    if (pid < 0) return answer_bytes(Reply::failure("The service could not start the helper."));
    if (pid == 0) {
        reader.close();
        std::string bytes;
        try {
            bytes = answer_bytes(handler(r));
        } catch (const std::exception& e) {
            bytes = answer_bytes(Reply::failure(Exception::get_string(e)));
        } catch (...) {
            bytes = answer_bytes(Reply::failure("The helper failed."));
        }
        ::_exit(Autodie::write_all_or_false(writer.get(), bytes) ? 0 : 1);
    }
    writer.close();
    std::string out;
    const auto deadline = after(timeout);
    char buf[65536];
    bool timed_out = false;
    for (;;) {
        pollfd p{reader.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, ms_left(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            timed_out = true;
            break;
        }
        const ssize_t n = ::read(reader.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    if (timed_out) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timed_out) return answer_bytes(exited(r, status, "did not finish in time and was ended."));
    if (status != 0) return answer_bytes(exited(r, status, "ended abnormally."));
    return out;
}

}  // namespace

bool Request::wants_list() const {
    return data.is_array() && !data.empty() && data[0].is_object() && Value::is_true(data[0].value("wantarray", json()));
}

std::vector<json> Request::call_args() const {
    if (data.is_array() && data.size() > 1 && data[1].is_array()) return data[1].get<std::vector<json>>();
    return {};
}

Reply Reply::ok(json data, std::string statusmsg) {
    return {{{"status", 1}, {"error", 0}, {"statusmsg", std::move(statusmsg)}, {"data", std::move(data)}}, {}};
}

Reply Reply::failure(std::string statusmsg, json data) {
    return {{{"status", 0}, {"error", 1}, {"statusmsg", std::move(statusmsg)}, {"data", std::move(data)}}, {}};
}

Reply Reply::values(std::vector<json> payload) { return ok({{"status", 1}, {"payload", std::move(payload)}}); }

Reply Reply::exception(std::string cls, std::string error_string, json metadata, std::string error_id) {
    json helper = {{"status", 0},
                   {"class", std::move(cls)},
                   {"error_string", std::move(error_string)},
                   {"error_metadata", std::move(metadata)}};
    if (!error_id.empty()) helper["error_id"] = std::move(error_id);
    return ok(std::move(helper));
}

Reply Reply::bytes(std::string raw) { return {nullptr, std::move(raw)}; }

void register_handler(const Key& key, Handler handler) {
    handlers()[{key.namespace_, key.module, key.function, key.action}] = std::move(handler);
}

void clear_handlers() { handlers().clear(); }

void register_builtin_handlers() {
    register_handler({std::string(Wrap::DEFAULT_NAMESPACE), "wrapd", "PING", "call"},
                     [](const Request&) { return Reply::values({"pong"}); });
}

Server::Server(ServerOptions options) : options_(std::move(options)), owner_(::getpid()) {
    // Bound and listening under a temporary name, then renamed into place: a client that sees
    // the socket can connect to it.
    const std::string staging = options_.socket_path + "." + std::to_string(::getpid()) + ".new";
    sockaddr_un addr{};
    if (options_.socket_path.empty() || staging.size() >= sizeof addr.sun_path)
        throw Exception::IO::SocketBindError({{"path", options_.socket_path}, {"error", ENAMETOOLONG}});
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, staging.data(), staging.size());
    listener_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener_) throw Exception::IO::SocketOpenError(Exception::Fields{{"error", errno}});
    ::unlink(staging.c_str());
    if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        throw Exception::IO::SocketBindError({{"path", options_.socket_path}, {"error", errno}});
    ::chmod(staging.c_str(), options_.socket_mode);
    if (::listen(listener_.get(), 64) != 0) {
        const int error = errno;
        ::unlink(staging.c_str());
        throw Exception::IO::SocketListenError({{"path", options_.socket_path}, {"error", error}});
    }
    if (::rename(staging.c_str(), options_.socket_path.c_str()) != 0) {
        const int error = errno;
        ::unlink(staging.c_str());
        throw Exception::IO::SocketBindError({{"path", options_.socket_path}, {"error", error}});
    }
}

Server::~Server() = default;

bool Server::serve_one(double wait) {
    if (wait >= 0) {
        pollfd p{listener_.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(wait * 1000));
        if (ready <= 0) return false;
    }
    Fd conn(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!conn) return false;
    serve(std::move(conn));
    return true;
}

void Server::run() {
    stop_requested = 0;
    struct sigaction sa {};
    sa.sa_handler = on_stop;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGCHLD, &dfl, nullptr);
    while (!stop_requested) serve_one(0.25);
    ::unlink(options_.socket_path.c_str());
}

pid_t Server::start() {
    const pid_t pid = ForkAsync::do_in_child([this] { run(); });
    listener_.close();
    return pid;
}

void Server::stop(pid_t pid) noexcept {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    const auto deadline = after(5);
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) return;
        if (Clock::now() >= deadline) break;
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
}

void Server::serve(Fd conn) {
    Request r;
    ucred peer{};
    socklen_t len = sizeof peer;
    if (::getsockopt(conn.get(), SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0) {
        r.peer_uid = peer.uid;
        r.peer_gid = peer.gid;
        r.peer_pid = peer.pid;
    }
    Fd passed;
    std::string request;
    bool too_large = false, complete = false;
    const auto deadline = after(options_.request_timeout);
    std::vector<char> buf(65536);
    for (;;) {
        pollfd p{conn.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, ms_left(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        int fd = passed.get();
        const ssize_t n = receive(conn.get(), buf.data(), buf.size(), fd);
        if (fd != passed.get()) passed.reset(fd);
        if (n == -2) continue;
        if (n < 0) break;
        if (n == 0) {
            complete = true;
            break;
        }
        if (request.size() + static_cast<std::size_t>(n) > options_.max_request) {
            too_large = true;
            break;
        }
        request.append(buf.data(), static_cast<std::size_t>(n));
    }

    std::string out;
    const std::string_view prefix = Wrap::REQUEST_PREFIX;
    json doc;
    if (too_large) {
        out = answer_bytes(Reply::failure("The request is too large."));
    } else if (!complete || request.compare(0, prefix.size(), prefix) != 0) {
        out = answer_bytes(Reply::failure("The request is incomplete or malformed."));
    } else {
        try {
            doc = AdminBin::Serializer::SafeLoad(std::string_view(request).substr(prefix.size()));
        } catch (...) {
            doc = json();
        }
        auto text = [&](const char* key) -> std::optional<std::string> {
            if (!doc.is_object() || !doc.contains(key) || !doc[key].is_string()) return std::nullopt;
            return doc[key].get<std::string>();
        };
        auto ns = text("namespace"), module = text("module"), function = text("function"), action = text("action"),
             version = text("version");
        if (!ns || !module || !function || !action || version != std::string(Wrap::VERSION)) {
            out = answer_bytes(Reply::failure("The request is incomplete or malformed."));
        } else {
            r.namespace_ = ns->empty() ? std::string(Wrap::DEFAULT_NAMESPACE) : *ns;
            r.module = *module;
            r.function = *function;
            r.action = *action;
            r.env = doc.contains("env") && doc["env"].is_object() ? doc["env"] : json::object();
            r.data = doc.contains("data") ? doc["data"] : json();
            r.passed_fd = passed.get();
            const Handler* h = find_handler(r);
            if (!h) {
                out = answer_bytes(Reply::failure("The privileged helper “" + call_name(r) + "” does not exist."));
            } else {
                out = run_handler(*h, r, options_.handler_timeout);
            }
        }
    }
    Autodie::send_all_or_false(conn.get(), out);
}

}  // namespace Orvane::Wrapd
