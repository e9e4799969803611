/*
 * Closes a descriptor range with one system call, or number by number when that call fails.
 */
#include "Orvane/FHUtils/CloseFrom.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

namespace Orvane::FHUtils::CloseFrom {

void close_from(int first) noexcept {
    if (::syscall(SYS_close_range, static_cast<unsigned>(first), UINT_MAX, 0U) == 0) return;
    // An indefinite limit comes back as -1, and the loop then stops at 1024.
    const long max = ::sysconf(_SC_OPEN_MAX);
    for (long fd = first; fd < (max > 0 ? max : 1024); ++fd) ::close(static_cast<int>(fd));
}

}  // namespace Orvane::FHUtils::CloseFrom
