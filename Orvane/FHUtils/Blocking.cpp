/*
 * Reads a descriptor's status flags and writes them back only when O_NONBLOCK has to change. These
 * flags belong to the open file description, so duplicated descriptors change mode together.
 */
#include "Orvane/FHUtils/Blocking.hpp"

#include <fcntl.h>

#include "Orvane/Autodie.hpp"

namespace Orvane::FHUtils::Blocking {

bool set_non_blocking(int fd) {
    int flags = Autodie::fcntl(fd, F_GETFL);
    if (!(flags & O_NONBLOCK)) Autodie::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    return true;
}

bool set_blocking(int fd) {
    int flags = Autodie::fcntl(fd, F_GETFL);
    if (flags & O_NONBLOCK) Autodie::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return true;
}

bool is_set_to_block(int fd) { return !(Autodie::fcntl(fd, F_GETFL) & O_NONBLOCK); }

}  // namespace Orvane::FHUtils::Blocking
