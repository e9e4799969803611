/*
 * Checks how UNIX socket addresses are packed and unpacked, byte by byte, and that connecting
 * works only once something listens at the path.
 */
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include <gtest/gtest.h>

#include "Orvane/Socket/UNIX/Micro.hpp"

namespace {

namespace Micro = Orvane::Socket::UNIX::Micro;

TEST(SocketMicro, AddressesPackAndUnpack) {
    const std::string packed = Micro::micro_sockaddr_un("/run/x.sock");
    // A path address is padded to the full structure size.
    ASSERT_EQ(packed.size(), sizeof(sockaddr_un));
    // AF_UNIX is 1, stored in two bytes with the low byte first. The 11 characters of the path
    // follow at offset 2, and its closing zero is at 13.
    EXPECT_EQ(packed[0], '\x01');
    EXPECT_EQ(packed[1], '\0');
    EXPECT_EQ(packed.substr(2, 11), "/run/x.sock");
    EXPECT_EQ(packed[13], '\0');
    EXPECT_EQ(Micro::unpack_sockaddr_un(packed), "/run/x.sock");

    // A name that begins with a zero byte needs an explicit length. It is packed without padding,
    // since added zeros would become part of an abstract name.
    const std::string abstract = Micro::micro_sockaddr_un(std::string("\0name", 5));
    EXPECT_EQ(abstract.size(), 2u + 5u);
    EXPECT_EQ(Micro::unpack_sockaddr_un(abstract), std::string("\0name", 5));

    EXPECT_NO_THROW(Micro::micro_sockaddr_un(std::string(Micro::MAX_PATH_LENGTH, 'a')));
    try {
        // One slash and MAX_PATH_LENGTH + 2 letters make the path 3 bytes too long.
        Micro::micro_sockaddr_un("/" + std::string(Micro::MAX_PATH_LENGTH + 2, 'a'));
        FAIL() << "nothing thrown";
    } catch (const Orvane::Exception::Socket::PathTooLong& e) {
        EXPECT_EQ(e.get("excess"), 3);
        EXPECT_EQ(e.get("limit"), Micro::MAX_PATH_LENGTH);
    }
    // Too short to hold even the address family, so there is no path to return.
    EXPECT_EQ(Micro::unpack_sockaddr_un("x"), "");
}

TEST(SocketMicro, ConnectsToAListeningSocketOnly) {
    char dir[] = "/tmp/micro-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    const std::string path = std::string(dir) + "/s";
    Orvane::FileUtils::Fd fd;
    EXPECT_FALSE(Micro::connect(fd, path));
    // Checked straight after the failed call, before another call can change errno.
    EXPECT_EQ(errno, ENOENT);

    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(server, 1), 0);
    // The kernel completes the connection from the listen backlog, so no accept is needed.
    EXPECT_TRUE(Micro::connect(fd, path));
    EXPECT_TRUE(fd.is_open());
    ::close(server);
    ::unlink(path.c_str());
    ::rmdir(dir);
}

}  // namespace
