// Orvane::FDPass (stand-in): passing one open descriptor over a Unix
// socket (SCM_RIGHTS), with a one-byte message.
#pragma once

namespace Orvane::FDPass {

// The byte that carries a passed descriptor.
inline constexpr char PASS_BYTE = '\x01';

// Sends `fd` over `socket_fd`. False (errno set) on failure. Never throws.
bool send(int socket_fd, int fd) noexcept;

// Receives one message of up to one byte from `socket_fd`: the passed
// descriptor (close-on-exec), or -1 (errno set; EBADMSG when the message
// carried none). Never throws.
int recv(int socket_fd) noexcept;

}  // namespace Orvane::FDPass
