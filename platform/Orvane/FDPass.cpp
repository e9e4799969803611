/*
 * Hands an open file descriptor to another process over a Unix socket, as SCM_RIGHTS control data
 * beside a single ordinary byte. `send` and `recv` are the two ends of one exchange. The receiver
 * gets a descriptor of its own, which it must close.
 */
#include "platform/Orvane/FDPass.hpp"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "Orvane/Registry.hpp"
#include "Orvane/Wrap.hpp"

namespace Orvane::FDPass {
namespace {

const bool registered = Registry::add(
    {std::string(Wrap::FDPASS_MODULE), {}, {}, Wrap::FDPassInterface{[](int s, int fd) { return send(s, fd); }}});

}  // namespace

bool send(int socket_fd, int fd) noexcept {
    char byte = PASS_BYTE;
    iovec iov{&byte, 1};
    // CMSG_SPACE counts the padding after the data, while CMSG_LEN below does not. The alignment
    // is needed because the buffer is accessed as a cmsghdr.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof(int));
    ssize_t n;
    do {
        // With MSG_NOSIGNAL a closed peer gives an EPIPE error instead of a SIGPIPE that could end
        // the process.
        n = ::sendmsg(socket_fd, &msg, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n == 1;
}

int recv(int socket_fd) noexcept {
    char byte = 0;
    iovec iov{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do {
        // Close-on-exec is set as the descriptor arrives, leaving no moment in which another
        // thread's exec could inherit it.
        n = ::recvmsg(socket_fd, &msg, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len >= CMSG_LEN(sizeof(int))) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(c), sizeof(int));
            return fd;
        }
    }
    // Reached when the peer has closed the socket or sent a byte without a descriptor; errno is
    // set because recvmsg itself did not fail.
    errno = EBADMSG;
    return -1;
}

}  // namespace Orvane::FDPass
