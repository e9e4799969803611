// The privileged wrapper service stand-in on the socket of a temporary
// installation root (tests/support/AccountsFixture.hpp), served from a child
// process for the length of a test.
//
//   orvane_test::AccountsFixture fx;
//   Orvane::Wrapd::register_handler({...}, handler);   // before start()
//   orvane_test::WrapdFixture wrapd;
//   wrapd.start();
#pragma once

#include <sys/types.h>

#include <string>

namespace orvane_test {

class WrapdFixture {
public:
    // The service's socket: Orvane::Wrap::OVWRAPD_SOCKET_PATH under the
    // current installation root (its directory is made when missing).
    explicit WrapdFixture(double handler_timeout = 10);
    // Stops the service and forgets every registered handler.
    ~WrapdFixture();
    WrapdFixture(const WrapdFixture&) = delete;
    WrapdFixture& operator=(const WrapdFixture&) = delete;

    // Starts serving with the handlers registered so far.
    void start();
    void stop();
    const std::string& socket_path() const { return path_; }

private:
    std::string path_;
    double handler_timeout_;
    pid_t pid_ = 0;
};

}  // namespace orvane_test
