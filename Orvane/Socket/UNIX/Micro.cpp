/*
 * Packs a Unix socket path into the raw bytes of a sockaddr_un, unpacks such bytes, and connects a
 * descriptor to a path. connect builds its address with micro_sockaddr_un, so both share the
 * length limit and its exception.
 */
#include "Orvane/Socket/UNIX/Micro.hpp"

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include "Orvane/Debug.hpp"
#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Socket/Constants.hpp"

namespace Orvane::Exception::Socket {
std::string PathTooLong::fields_phrase(Args& args) const {
    args.push_back(get("path"));
    args.push_back(get("excess"));
    args.push_back(get("limit"));
    return "The socket path “[_1]” is [_2] bytes longer than the limit of [_3] bytes.";
}
}  // namespace Orvane::Exception::Socket

namespace Orvane::Socket::UNIX::Micro {

static_assert(Constants::AF_UNIX_NUMBER == AF_UNIX && Constants::SOCK_STREAM_NUMBER == SOCK_STREAM &&
              Constants::SHUT_WR_NUMBER == SHUT_WR);
// One byte of sun_path is kept for the NUL that ends a file system path.
static_assert(MAX_PATH_LENGTH + 1 == sizeof(sockaddr_un::sun_path));

std::string micro_sockaddr_un(std::string_view path) {
    const bool abstract = !path.empty() && path.front() == ABSTRACT_MARKER;
    // The marker is not counted, so the limit applies to the name alone.
    const std::size_t length = abstract ? path.size() - 1 : path.size();
    if (length > MAX_PATH_LENGTH) {
        std::string shown(abstract ? path.substr(1) : path);
        throw Exception::Socket::PathTooLong(
            {{"path", shown}, {"excess", length - MAX_PATH_LENGTH}, {"limit", MAX_PATH_LENGTH}});
    }
    std::string packed;
    packed += static_cast<char>(AF_UNIX & 0xff);
    packed += static_cast<char>((AF_UNIX >> 8) & 0xff);
    packed += path;
    // Only file system paths are padded. The length of an abstract address is part of its name, so
    // added NULs would name another socket.
    if (!abstract) packed.resize(2 + sizeof(sockaddr_un::sun_path), '\0');
    return packed;
}

std::string unpack_sockaddr_un(std::string_view packed) {
    if (packed.size() < 2) return "";
    std::string_view path = packed.substr(2);
    // An abstract name is returned whole with its marker, as NULs within it count; other paths end
    // at the first NUL.
    if (!path.empty() && path.front() == ABSTRACT_MARKER) return std::string(path);
    return std::string(path.substr(0, path.find('\0')));
}

bool connect(FileUtils::Fd& fd, std::string_view path) {
    // Done first, so a path that is too long throws before fd is replaced.
    const std::string packed = micro_sockaddr_un(path);
    fd.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        const int error = errno;
        Debug::log_warn(std::string("The system failed to create a Unix socket: ") + std::strerror(error));
        // Logging may change errno, which the caller reads after false.
        errno = error;
        return false;
    }
    sockaddr_un addr{};
    std::memcpy(&addr, packed.data(), std::min(packed.size(), sizeof addr));
    const auto len = static_cast<socklen_t>(std::min(packed.size(), sizeof addr));
    int rc;
    do {
        rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), len);
    } while (rc != 0 && errno == EINTR);
    // An interrupted connect can complete meanwhile; the repeated call then fails with EISCONN,
    // which counts as success.
    return rc == 0 || errno == EISCONN;
}

}  // namespace Orvane::Socket::UNIX::Micro
