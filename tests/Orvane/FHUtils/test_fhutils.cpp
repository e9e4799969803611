/*
 * Exercises the descriptor helpers against real pipes, temporary files and streams: switching
 * blocking mode, telling real descriptors from other handles, comparing handles, building
 * select-style bit masks and turning off buffering. The tests look at the kernel's own flags or at
 * bytes that arrive, and not only at return values.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "Orvane/Exception.hpp"
#include "Orvane/FHUtils/Autoflush.hpp"
#include "Orvane/FHUtils/Blocking.hpp"
#include "Orvane/FHUtils/OS.hpp"
#include "Orvane/FHUtils/Tiny.hpp"

namespace FH = Orvane::FHUtils;

TEST(FHUtilsBlocking, SwitchesOnlyNonBlockingFlag) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::fcntl(fds[1], F_SETFL, O_APPEND);
    // O_APPEND was set on the pipe as a witness. F_SETFL replaces all status flags together, so a
    // helper that did not read them first would lose it.
    EXPECT_TRUE(FH::Blocking::is_set_to_block(fds[1]));
    EXPECT_TRUE(FH::Blocking::set_non_blocking(fds[1]));
    EXPECT_FALSE(FH::Blocking::is_set_to_block(fds[1]));
    EXPECT_TRUE(::fcntl(fds[1], F_GETFL) & O_APPEND);
    EXPECT_TRUE(FH::Blocking::set_non_blocking(fds[1]));  // already so
    EXPECT_TRUE(FH::Blocking::set_blocking(fds[1]));
    EXPECT_TRUE(FH::Blocking::is_set_to_block(fds[1]));
    EXPECT_TRUE(::fcntl(fds[1], F_GETFL) & O_APPEND);
    ::close(fds[0]);
    ::close(fds[1]);

    try {
        // Nothing has been opened since the close, so the number is still unused and the kernel
        // answers EBADF.
        FH::Blocking::set_non_blocking(fds[0]);  // closed now
        ADD_FAILURE();
    } catch (const Orvane::Exception::IO::FcntlError& e) {
        EXPECT_EQ(e.get("error"), EBADF);
    }
    EXPECT_THROW(FH::Blocking::is_set_to_block(-1), Orvane::Exception::IO::FcntlError);
}

TEST(FHUtilsOS, RealDescriptorsOnly) {
    // A marker value: the probes of closed and invalid descriptors must not leave their own error
    // behind, as the last check shows.
    errno = 5;
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_TRUE(FH::OS::is_os_filehandle(fd));
    ::close(fd);
    EXPECT_FALSE(FH::OS::is_os_filehandle(fd));
    EXPECT_FALSE(FH::OS::is_os_filehandle(-1));
    char buf[8];
    // A memory stream is a valid FILE without a descriptor behind it, unlike the temporary file
    // below.
    std::FILE* mem = ::fmemopen(buf, sizeof buf, "w");
    EXPECT_FALSE(FH::OS::is_os_filehandle(mem));
    std::fclose(mem);
    std::FILE* tmp = std::tmpfile();
    EXPECT_TRUE(FH::OS::is_os_filehandle(tmp));
    std::fclose(tmp);
    EXPECT_FALSE(FH::OS::is_os_filehandle(static_cast<std::FILE*>(nullptr)));
    EXPECT_EQ(errno, 5);
}

TEST(FHUtilsTiny, SamenessAndBitmask) {
    std::FILE* a = std::tmpfile();
    // The copy shares the open file with the original but has its own number, and sameness is
    // judged by number. Closing b later also closes this copy.
    int dup = ::dup(::fileno(a));
    std::FILE* b = ::fdopen(dup, "r");
    EXPECT_TRUE(FH::Tiny::are_same(a, a));
    EXPECT_FALSE(FH::Tiny::are_same(a, b));  // duplicated: another descriptor
    EXPECT_FALSE(FH::Tiny::are_same(::fileno(a), dup));
    EXPECT_TRUE(FH::Tiny::are_same(dup, dup));
    std::fclose(b);
    std::fclose(a);

    // Descriptor n sets bit n % 8 of byte n / 8. Here 0 and 5 give 1 + 32 = 0x21; below, 9 sets
    // bit 1 of the second byte and -1 is skipped. The string is just long enough for the highest
    // descriptor.
    EXPECT_EQ(FH::Tiny::to_bitmask({0, 5}), std::string("\x21"));
    EXPECT_EQ(FH::Tiny::to_bitmask({9, 1, -1}), std::string("\x02\x02", 2));
    EXPECT_EQ(FH::Tiny::to_bitmask({16}), std::string("\0\0\x01", 3));
    EXPECT_EQ(FH::Tiny::to_bitmask({}), "");
}

TEST(FHUtilsAutoflush, StreamsWriteThrough) {
    std::ostringstream os;
    FH::Autoflush::enable(os);
    EXPECT_TRUE(os.flags() & std::ios::unitbuf);

    int fds[2];
    // Without O_NONBLOCK the read below would hang instead of failing if the text were still in
    // the stream's buffer.
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    std::FILE* w = ::fdopen(fds[1], "w");
    FH::Autoflush::enable(w);
    std::fputs("now", w);
    char buf[8];
    EXPECT_EQ(::read(fds[0], buf, sizeof buf), 3);  // no fflush needed
    std::fclose(w);
    ::close(fds[0]);
}
