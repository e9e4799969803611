#include "Orvane/FileUtils/Attr.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Orvane/ErrnoGuard.hpp"

namespace Orvane::FileUtils::Attr {

Attributes get_file_or_fh_attributes(int fd) noexcept {
    ErrnoGuard keep;
    Attributes a;
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        a.IMMUTABLE = (flags & FS_IMMUTABLE_FL) != 0;
        a.APPEND_ONLY = (flags & FS_APPEND_FL) != 0;
    }
    return a;
}

Attributes get_file_or_fh_attributes(const std::string& path) noexcept {
    ErrnoGuard keep;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    Attributes a = get_file_or_fh_attributes(fd);
    ::close(fd);
    return a;
}

}  // namespace Orvane::FileUtils::Attr
