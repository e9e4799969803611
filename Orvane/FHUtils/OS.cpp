/*
 * Asks the kernel, through a read-only F_GETFD, whether a descriptor is open.
 */
#include "Orvane/FHUtils/OS.hpp"

#include <fcntl.h>

#include "Orvane/ErrnoGuard.hpp"

namespace Orvane::FHUtils::OS {

bool is_os_filehandle(int fd) noexcept {
    ErrnoGuard keep;
    return fd >= 0 && ::fcntl(fd, F_GETFD) != -1;
}

bool is_os_filehandle(std::FILE* stream) noexcept {
    ErrnoGuard keep;
    // fileno gives -1 for a stream without a descriptor, which the overload above rejects.
    return stream != nullptr && is_os_filehandle(::fileno(stream));
}

}  // namespace Orvane::FHUtils::OS
