#include "Orvane/Chdir.hpp"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Orvane/Debug.hpp"
#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Exception.hpp"

namespace Orvane {

namespace {
std::string current_dir() {
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return {};
    return buf;
}
}  // namespace

Chdir::Chdir(const std::string& dir, bool quiet) : quiet_(quiet) {
    if (dir.empty()) throw Exception::MissingParameter(Exception::Fields{{"name", "dir"}});
    char* abs = ::realpath(dir.c_str(), nullptr);
    if (!abs) throw Exception::IO::ChdirError({{"path", dir}, {"error", errno}});
    new_ = abs;
    std::free(abs);
    old_ = current_dir();
    if (old_.empty()) throw Exception::IO::ChdirError({{"path", dir}, {"error", errno}});
    if (::chdir(new_.c_str()) != 0 && !quiet_) throw Exception::IO::ChdirError({{"path", new_}, {"error", errno}});
}

Chdir::~Chdir() {
    ErrnoGuard keep;
    try {
        const std::string now = current_dir();
        if (now != new_) {
            Debug::log_warn("The working directory changed from “" + new_ + "” to “" + now +
                            "” within a scope that began in “" + old_ + "”; it stays.");
            return;
        }
        if (::chdir(old_.c_str()) != 0 && !quiet_)
            Debug::log_warn("The system failed to change back into “" + old_ + "”: " + std::strerror(errno));
    } catch (...) {
    }
}

}  // namespace Orvane
