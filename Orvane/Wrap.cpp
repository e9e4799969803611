#include "Orvane/Wrap.hpp"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "Orvane/AdminBin/Serializer.hpp"
#include "Orvane/AdminBin/Utils/Exit.hpp"
#include "Orvane/Autodie.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Socket/UNIX/Micro.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Wrap {
namespace {

using FileUtils::Fd;

constexpr const char* NO_ERROR_TEXT = "The privileged wrapper reported an unknown error.";
// The most of an undecodable answer that a failure message quotes.
constexpr std::size_t MAX_RAW_IN_MESSAGE = 4096;

std::string call_name(const Request& r) {
    return (r.namespace_.empty() ? std::string(DEFAULT_NAMESPACE) : r.namespace_) + "/" + r.module + "/" + r.function;
}

// Broken-pipe signals are ignored for the length of an exchange: a write to
// a closed socket or stream fails with EPIPE instead.
class IgnoreBrokenPipe {
public:
    IgnoreBrokenPipe() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, &old_);
    }
    ~IgnoreBrokenPipe() { ::sigaction(SIGPIPE, &old_, nullptr); }
    IgnoreBrokenPipe(const IgnoreBrokenPipe&) = delete;
    IgnoreBrokenPipe& operator=(const IgnoreBrokenPipe&) = delete;

private:
    struct sigaction old_ {};
};

json failure(std::string message) { return {{"status", 0}, {"error", 1}, {"statusmsg", std::move(message)}}; }

// Connects to the service; on failure fills `error` and gives no socket.
Fd connect_to_service(std::string& error) {
    const std::string path = Paths::resolve(OVWRAPD_SOCKET_PATH);
    Fd fd;
    bool connected = false;
    try {
        connected = Socket::UNIX::Micro::connect(fd, path);
    } catch (const Exception::Error& e) {
        error = e.to_string_no_id();
        return Fd();
    }
    if (!connected) {
        error = "The system failed to connect to the privileged wrapper socket “" + path +
                "” because of an error: " + std::strerror(errno);
        return Fd();
    }
    ucred peer{};
    socklen_t len = sizeof peer;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != trusted_peer_uid) {
        error = "The privileged wrapper socket “" + path + "” is not served by a trusted process.";
        return Fd();
    }
    return fd;
}

enum class ReadResult { Complete, Failed, TooLarge };

// Reads until the service closes, at most `limit` bytes.
ReadResult read_answer(int fd, std::string& answer, std::size_t limit) {
    std::string block(READ_BLOCK, '\0');
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ReadResult::Failed;
        if (n == 0) return ReadResult::Complete;
        if (answer.size() + static_cast<std::size_t>(n) > limit) return ReadResult::TooLarge;
        answer.append(block.data(), static_cast<std::size_t>(n));
    }
}

void debug_request(const Request& r, std::size_t data_bytes) {
    std::string names;
    if (r.env.is_object())
        for (const auto& [k, v] : r.env.items()) names += (names.empty() ? "" : ",") + k;
    std::cerr << "[ovwrapd request] " << call_name(r) << " action=" << r.action << " env=[" << names
              << "] data=" << data_bytes << " bytes" << (r.fdpass ? " fdpass" : "") << std::endl;
}

void debug_answer(const Request& r, std::size_t bytes) {
    std::cerr << "[ovwrapd answer] " << call_name(r) << " " << bytes << " bytes" << std::endl;
}

}  // namespace

void record_error(std::string text) {
    if (context.empty()) context = std::string(DEFAULT_CONTEXT);
    OVERROR[context] = std::move(text);
}

std::string _error_as_text(const json& data) {
    if (data.is_string()) return data.get<std::string>();
    if (data.is_number() || data.is_boolean()) return Value::to_text(data);
    if (data.is_object()) {
        for (const char* key : {"statusmsg", "message", "error"})
            if (data.contains(key) && Value::is_true(data[key])) return Value::to_text(data[key]);
        return NO_ERROR_TEXT;
    }
    if (data.is_array() && !data.empty()) return _error_as_text(data.front());
    return NO_ERROR_TEXT;
}

Response send_ovwrapd_request(const Request& r) {
    ErrnoGuard keep;
    IgnoreBrokenPipe no_sigpipe;
    Response out;

    std::string connect_error;
    Fd sock = connect_to_service(connect_error);
    if (!sock) {
        if (!r.no_overror) record_error(connect_error);
        Debug::log_warn(connect_error);
        out.map = failure(connect_error);
        return out;
    }

    bool fully_sent = true;
    if (r.fdpass) {
        bool passed = false;
        try {
            const auto& fdpass = Registry::provided<FDPassInterface>(FDPASS_MODULE);
            passed = fdpass.send && fdpass.send(sock.get(), *r.fdpass);
        } catch (const std::exception& e) {
            Debug::log_warn(Exception::get_string(e));
        }
        if (!passed) {
            const std::string msg = "The system failed to pass a descriptor to the privileged wrapper for “" +
                                    call_name(r) + "”.";
            if (!r.no_overror) record_error(msg);
            Debug::log_warn(msg);
            out.map = failure(msg);
            return out;
        }
    }

    json doc = {{"version", VERSION},      {"namespace", r.namespace_}, {"module", r.module},
                {"function", r.function},  {"action", r.action},        {"env", r.env.is_object() ? r.env : json::object()},
                {"data", r.data}};
    const std::string body = AdminBin::Serializer::Dump(doc);
    if (Debug::level > 2) debug_request(r, body.size());
    std::string wire(REQUEST_PREFIX);
    wire += body;
    if (!Autodie::send_all_or_false(sock.get(), wire)) {
        fully_sent = false;
        Debug::log_warn(std::string("The system failed to send the request to the privileged wrapper: ") +
                        std::strerror(errno));
    }
    ::shutdown(sock.get(), SHUT_WR);

    if (r.nowait) {
        out.map = {{"status", fully_sent ? 1 : 0}, {"error", fully_sent ? 0 : 1}, {"sent", fully_sent ? 1 : 0}};
        return out;
    }

    if (r.stream) {
        std::string block(READ_BLOCK, '\0');
        std::size_t total = 0;
        bool ok = true;
        for (;;) {
            const ssize_t n = ::read(sock.get(), block.data(), block.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0) break;
            total += static_cast<std::size_t>(n);
            if (!Autodie::write_all_or_false(*r.stream, std::string_view(block.data(), static_cast<std::size_t>(n)))) {
                ok = false;
                break;
            }
        }
        if (!ok)
            Debug::log_warn(std::string("The system failed to copy the privileged wrapper’s answer: ") +
                            std::strerror(errno));
        if (Debug::level > 2) debug_answer(r, total);
        out.map = {{"status", 1}, {"error", 0}, {"streamed", 1}};
        return out;
    }

    std::string answer;
    const ReadResult read = read_answer(sock.get(), answer, MAX_ANSWER_LENGTH);
    if (read == ReadResult::Failed)
        Debug::log_warn(std::string("The system failed to read the privileged wrapper’s answer: ") +
                        std::strerror(errno));
    sock.close();
    if (read == ReadResult::TooLarge) {
        const std::string msg = "The privileged wrapper’s answer for “" + call_name(r) + "” is larger than " +
                                std::to_string(MAX_ANSWER_LENGTH) + " bytes.";
        Debug::log_warn(msg);
        if (!r.no_overror) record_error(msg);
        out.map = failure(msg);
        return out;
    }
    if (Debug::level > 2) debug_answer(r, answer.size());

    if (answer.empty()) {
        if (!fully_sent) Debug::log_warn("The request to the privileged wrapper was not sent completely.");
        const std::string msg = "The privileged wrapper gave no answer for “" + call_name(r) + "”.";
        Debug::log_warn(msg);
        if (!r.no_overror) record_error(msg);
        out.map = failure(msg);
        return out;
    }
    if (!fully_sent) Debug::log_warn("The privileged wrapper answered a request that was not sent completely.");

    json map;
    try {
        map = AdminBin::Serializer::Load(answer);
    } catch (...) {
        map = json();
    }
    if (!map.is_object()) {
        const std::string msg = "The privileged wrapper gave an invalid answer for “" + call_name(r) +
                                "”: " + answer.substr(0, MAX_RAW_IN_MESSAGE);
        Debug::log_warn("The privileged wrapper gave an invalid answer of " + std::to_string(answer.size()) +
                        " bytes for “" + call_name(r) + "”.");
        if (!r.no_overror) record_error(msg);
        out.map = failure(msg);
        return out;
    }

    const json names = {{"namespace", r.namespace_}, {"module", r.module}, {"function", r.function}};
    std::string exit_message;
    if (map.contains("exit_code") && Value::is_true(map["exit_code"])) {
        exit_message = AdminBin::Utils::Exit::exit_msg(static_cast<int>(Value::to_integer(map["exit_code"])), names);
        if (!r.no_overror) {
            Debug::log_warn(exit_message + " (" + call_name(r) + ", context “" + context + "”)");
            record_error(exit_message.empty() ? NO_ERROR_TEXT : exit_message);
        } else {
            Debug::log_warn(exit_message + " (" + call_name(r) + ")");
        }
    }
    if (map.contains("error") && Value::is_true(map["error"])) {
        const std::string statusmsg = map.contains("statusmsg") ? Value::to_text(map["statusmsg"]) : "";
        if (!r.no_overror) {
            Debug::log_warn("The privileged wrapper reported an error for “" + call_name(r) + "” (context “" +
                            context + "”): " + statusmsg);
            std::string text;
            if (map.contains("data") && Value::is_true(map["data"])) text = _error_as_text(map["data"]);
            if (text.empty()) text = statusmsg;
            if (text.empty()) text = exit_message;
            if (text.empty()) text = NO_ERROR_TEXT;
            record_error(text);
        } else {
            Debug::log_warn("The privileged wrapper reported an error for “" + call_name(r) + "”: " + statusmsg);
        }
    }
    if (map.contains("status") && Value::is_true(map["status"])) out.response_ref = std::move(answer);
    out.map = std::move(map);
    return out;
}

Response send_ovwrapd_request_no_overror(Request request) {
    request.no_overror = true;
    return send_ovwrapd_request(request);
}

}  // namespace Orvane::Wrap
