/*
 * Checks that ReadMultipleFH reads several pipes together until all have ended or a timeout
 * strikes, and either collects the data or passes it on. The data comes from a forked child or is
 * written directly by the test.
 */
#include <fcntl.h>
#include <sys/wait.h>

#include <csignal>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "Orvane/Exception.hpp"
#include "Orvane/ReadMultipleFH.hpp"

using Orvane::ReadMultipleFH;

namespace {

struct Pipe {
    int r = -1, w = -1;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) r = fds[0], w = fds[1];
    }
    ~Pipe() {
        if (r >= 0) ::close(r);
        if (w >= 0) ::close(w);
    }
    void close_w() {
        ::close(w);
        // Tells the destructor that this end is already closed, so the number is not closed twice.
        w = -1;
    }
};

// A child that writes `a` to one pipe and `b` to the other, then waits
// `linger` seconds before closing them.
pid_t writer(Pipe& p1, Pipe& p2, const std::string& a, const std::string& b, unsigned linger) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::write(p1.w, a.data(), a.size());
        ::write(p2.w, b.data(), b.size());
        ::sleep(linger);
        ::_exit(0);
    }
    // End of file arrives only when no process holds the write end, so the parent gives up its
    // copies.
    p1.close_w();
    p2.close_w();
    return pid;
}

}  // namespace

TEST(ReadMultipleFH, BothStreamsToTheirEnd) {
    Pipe out, err;
    // Larger than a pipe usually holds, so the child blocks until the parent reads.
    std::string big(300000, 'o');
    const pid_t pid = writer(out, err, big, "error text", 0);
    std::string mine;
    ReadMultipleFH r({.filehandles = {{.fd = out.r, .buffer = &mine}, {.fd = err.r}}, .timeout = 0});
    EXPECT_TRUE(r.did_finish());
    EXPECT_EQ(r.timed_out(), 0);
    EXPECT_EQ(mine, big);
    // A buffer supplied by the caller is filled directly and handed back.
    EXPECT_EQ(r.get_buffer(out.r), &mine);
    ASSERT_TRUE(r.get_buffer(err.r));
    EXPECT_EQ(*r.get_buffer(err.r), "error text");
    ::waitpid(pid, nullptr, 0);
}

TEST(ReadMultipleFH, ASilentStreamEndsTheReadingByTheReadTimeout) {
    Pipe out, err;  // both stay open for writing: no end of file
    ASSERT_EQ(::write(out.w, "early", 5), 5);
    // The one-second read timeout ends this long before the 600-second limit, and data already
    // read is kept.
    ReadMultipleFH r({.filehandles = {{.fd = out.r}, {.fd = err.r}}, .timeout = 600, .read_timeout = 1});
    EXPECT_FALSE(r.did_finish());
    EXPECT_EQ(r.timed_out(), 1);
    EXPECT_EQ(*r.get_buffer(out.r), "early");
}

TEST(ReadMultipleFH, PassedOnDataNeverCollects) {
    Pipe in, dummy, sink;
    const pid_t pid = writer(in, dummy, "forwarded bytes", "", 0);
    ReadMultipleFH r({.filehandles = {{.fd = in.r, .output = sink.w}, {.fd = dummy.r}}, .timeout = 10});
    EXPECT_TRUE(r.did_finish());
    EXPECT_EQ(r.get_buffer(in.r), nullptr);
    // With the write end closed, an empty pipe would give end of file instead of blocking the
    // read.
    sink.close_w();
    char buf[64];
    const ssize_t n = ::read(sink.r, buf, sizeof buf);
    EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "forwarded bytes");
    ::waitpid(pid, nullptr, 0);

    EXPECT_THROW(ReadMultipleFH({.filehandles = {{.fd = -1}}}), Orvane::Exception::InvalidParameter);
}
