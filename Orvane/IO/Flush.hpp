// Orvane::IO::Flush: writing a whole buffer to a non-blocking descriptor.
#pragma once

#include <string_view>

namespace Orvane::IO::Flush {

// Writes all of `buffer` to `fd`. When the descriptor is not ready (EAGAIN),
// waits with poll(2) for it to become writable, at most `timeout` seconds
// each time (a wait interrupted by a signal goes on for what is left). A
// slow reader is fine as long as it takes something within each time-out.
// errno is unchanged. Throws:
//   Orvane::Exception::IO::FileWriteError (error, length = bytes not written)
//     when a write fails (EPIPE when the reader has gone);
//   Orvane::Exception::IO::PollError (error) when the wait fails;
//   Orvane::Exception::Timeout (timeout, length) when the descriptor stays
//     unwritable for `timeout` seconds;
//   Orvane::Exception::InvalidParameter for a negative or non-finite time-out.
void write_all(int fd, double timeout, std::string_view buffer);

}  // namespace Orvane::IO::Flush
