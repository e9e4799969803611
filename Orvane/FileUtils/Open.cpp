#include "Orvane/FileUtils/Open.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>

namespace Orvane::FileUtils::Open {

namespace {

// The flag names the text form accepts.
struct FlagName {
    std::string_view name;
    int value;
};
constexpr FlagName FLAG_NAMES[] = {
    {"O_RDONLY", O_RDONLY}, {"O_WRONLY", O_WRONLY},       {"O_RDWR", O_RDWR},
    {"O_CREAT", O_CREAT},   {"O_EXCL", O_EXCL},           {"O_TRUNC", O_TRUNC},
    {"O_APPEND", O_APPEND}, {"O_NONBLOCK", O_NONBLOCK},   {"O_NOFOLLOW", O_NOFOLLOW},
    {"O_CLOEXEC", O_CLOEXEC}, {"O_DIRECTORY", O_DIRECTORY}, {"O_NOCTTY", O_NOCTTY},
    {"O_SYNC", O_SYNC},     {"O_NOATIME", O_NOATIME},
};

std::optional<int> parse_flags(std::string_view text) {
    int flags = 0;
    while (true) {
        auto bar = text.find('|');
        std::string_view word = text.substr(0, bar);
        while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
        while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
        bool found = false;
        for (const auto& f : FLAG_NAMES) {
            if (f.name == word) {
                flags |= f.value;
                found = true;
                break;
            }
        }
        if (!found) return std::nullopt;
        if (bar == std::string_view::npos) return flags;
        text.remove_prefix(bar + 1);
    }
}

}  // namespace

int sysopen_with_real_perms(const std::string& path, int flags,
                            std::optional<mode_t> permissions) noexcept {
    flags |= O_CLOEXEC;
    if (!permissions) return ::open(path.c_str(), flags, 0666);
    const mode_t perms = *permissions & 0777;
    const mode_t old = ::umask(perms ^ 07777);
    const int fd = ::open(path.c_str(), flags, perms);
    const int saved = errno;
    ::umask(old);
    errno = saved;
    return fd;
}

int sysopen_with_real_perms(const std::string& path, const std::string& mode,
                            std::optional<mode_t> permissions) noexcept {
    auto flags = parse_flags(mode);
    if (!flags) {
        errno = EINVAL;
        return -1;
    }
    return sysopen_with_real_perms(path, *flags, permissions);
}

}  // namespace Orvane::FileUtils::Open
