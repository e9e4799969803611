/*
 * Serves registered handlers from a child process while a test runs. The constructor settles the
 * socket path and makes its directory; start() launches a server there and keeps the pid, which
 * stop() later uses to end it. Handlers live in a process-wide registry, so the destructor empties
 * it for the next test.
 */
#include "tests/support/WrapdFixture.hpp"

#include <filesystem>

#include "Orvane/Paths.hpp"
#include "Orvane/Wrap.hpp"
#include "platform/Orvane/Wrapd/Server.hpp"

namespace orvane_test {

WrapdFixture::WrapdFixture(double handler_timeout)
    : path_(Orvane::Paths::resolve(Orvane::Wrap::OVWRAPD_SOCKET_PATH)), handler_timeout_(handler_timeout) {
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
}

WrapdFixture::~WrapdFixture() {
    stop();
    Orvane::Wrapd::clear_handlers();
}

void WrapdFixture::start() {
    // A second start() replaces the running child, so its pid is not lost.
    stop();
    Orvane::Wrapd::ServerOptions options;
    options.socket_path = path_;
    options.handler_timeout = handler_timeout_;
    Orvane::Wrapd::Server server(options);
    pid_ = server.start();
}

void WrapdFixture::stop() {
    if (pid_ > 0) Orvane::Wrapd::Server::stop(pid_);
    // Zero means that nothing runs, which lets stop() be called repeatedly, as the destructor does
    // after an explicit stop.
    pid_ = 0;
}

}  // namespace orvane_test
