/*
 * Turns open flags, given as a number or as text, into one open(2) call; the text form is parsed
 * first and passed on to the numeric form.
 */
#include "Orvane/FileUtils/Open.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "Orvane/Fcntl.hpp"

namespace Orvane::FileUtils::Open {

int sysopen_with_real_perms(const std::string& path, int flags,
                            std::optional<mode_t> permissions) noexcept {
    flags |= O_CLOEXEC;
    if (!permissions) return ::open(path.c_str(), flags, 0666);
    const mode_t perms = *permissions & 0777;
    // The kernel clears the umask's bits from the requested mode, so the complement clears nothing
    // that was asked for: 0644 gives 07133, and 0644 & ~07133 is still 0644. The umask is
    // process-wide, hence the restore right after the open.
    const mode_t old = ::umask(perms ^ 07777);
    const int fd = ::open(path.c_str(), flags, perms);
    const int saved = errno;
    ::umask(old);
    errno = saved;
    return fd;
}

int sysopen_with_real_perms(const std::string& path, const std::string& mode,
                            std::optional<mode_t> permissions) noexcept {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (true) {
        const auto bar = mode.find('|', start);
        // "A | B" gives "A " and " B", trimmed below; an empty mode gives one empty name.
        std::string word = mode.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        while (!word.empty() && word.front() == ' ') word.erase(0, 1);
        while (!word.empty() && word.back() == ' ') word.pop_back();
        names.push_back(std::move(word));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    long flags = 0;
    try {
        flags = Fcntl::or_flags(names);
    } catch (...) {
        errno = EINVAL;
        return -1;
    }
    return sysopen_with_real_perms(path, static_cast<int>(flags), permissions);
}

}  // namespace Orvane::FileUtils::Open
