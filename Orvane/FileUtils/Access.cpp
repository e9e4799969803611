#include "Orvane/FileUtils/Access.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Orvane/Exception.hpp"

namespace Orvane::FileUtils::Access {

bool ensure_mode_and_owner(int fd, mode_t mode, uid_t uid, gid_t gid) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw Exception::IO::StatError(Exception::Fields{{"error", errno}});
    bool changed = false;
    if (st.st_uid != uid || st.st_gid != gid) {
        if (::fchown(fd, uid, gid) != 0)
            throw Exception::IO::ChownError({{"error", errno}, {"uid", uid}, {"gid", gid}});
        changed = true;
        if (::fstat(fd, &st) != 0) throw Exception::IO::StatError(Exception::Fields{{"error", errno}});
    }
    if ((st.st_mode & 07777) != (mode & 07777)) {
        if (::fchmod(fd, mode & 07777) != 0) throw Exception::IO::ChmodError({{"error", errno}, {"mode", mode}});
        changed = true;
    }
    return changed;
}

}  // namespace Orvane::FileUtils::Access
