#include "Orvane/Rand.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "Orvane/Exception.hpp"
#include "Orvane/Rand/Get.hpp"

namespace Orvane::Rand {

namespace {

constexpr int TMPFILE_ATTEMPTS = 100;
constexpr std::size_t TMPFILE_RANDOM_LENGTH = 12;
constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

}  // namespace

TmpFile get_tmp_file_by_name(std::string_view path) {
    for (int attempt = 0; attempt < TMPFILE_ATTEMPTS; ++attempt) {
        std::string name = std::string(path) + "." + Get::getranddata(TMPFILE_RANDOM_LENGTH, ALPHABET);
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) return {std::move(name), FileUtils::Fd(fd)};
        if (errno != EEXIST) throw Exception::IO::FileCreateError({{"path", name}, {"error", errno}});
    }
    throw Exception::IO::FileCreateError({{"path", std::string(path)}, {"error", EEXIST}});
}

}  // namespace Orvane::Rand
