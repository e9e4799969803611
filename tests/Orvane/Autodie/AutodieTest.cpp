/*
 * Runs the Autodie wrappers against real files, pipes and child processes, checking both what they
 * return and what they throw. Expected failures mostly pass through expect_error, which hands back
 * a clone of the exception so that a test can read its fields after the catch. closed_fd supplies
 * a descriptor number on which system calls fail with EBADF. Tests that need a blocked writer, a
 * slow reader or lowered privileges fork a child, which leaves through _exit so that it does not
 * run on into the parent's test code.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

#include "Orvane/Autodie.hpp"
#include "Orvane/Exception.hpp"
#include "tests/support/TempDir.hpp"

namespace A = Orvane::Autodie;
namespace X = Orvane::Exception;
using orvane_test::TempDir;

namespace {

// Runs `fn`, expecting an Orvane exception of class `cls`; returns it.
template <class F>
X::Ptr expect_error(F fn, std::string_view cls) {
    try {
        // Falling out of the try block means nothing was thrown. An exception that is not an
        // X::Error is not caught here and fails the test through gtest.
        fn();
    } catch (const X::Error& e) {
        EXPECT_TRUE(e.isa(cls)) << e.class_name();
        // The caught object dies with the handler, so the caller gets a clone that outlives it.
        return e.clone();
    }
    ADD_FAILURE() << "no exception of class " << cls;
    // The null result is why callers put ASSERT_TRUE before reading a field.
    return nullptr;
}

// The number is invalid only until the process opens something else, since open hands out the
// lowest free descriptor.
int closed_fd() {
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(fd);
    return fd;
}

TEST(Autodie, ExistsTellsMissingFromBroken) {
    TempDir dir;
    orvane_test::spit(dir / "file", "x");
    ::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str());
    // Seeds errno with a value that the stat calls below do not produce, so the check after them
    // shows that a missing file's ENOENT was not left behind.
    errno = EXDEV;
    EXPECT_TRUE(A::exists(dir / "file"));
    EXPECT_FALSE(A::exists(dir / "missing"));
    // The link itself is there but its target is not: exists follows it and answers false, while
    // exists_nofollow looks at the link.
    EXPECT_FALSE(A::exists(dir / "dangling"));
    EXPECT_TRUE(A::exists_nofollow(dir / "dangling"));
    EXPECT_EQ(errno, EXDEV);
    // A path through a regular file is broken, not missing.
    auto e = expect_error([&] { A::exists(dir / "file/x"); }, "IO::StatError");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->get("error"), ENOTDIR);
    EXPECT_EQ(e->get("path"), dir / "file/x");
}

TEST(Autodie, ExistsUnderAnUnsearchableDirectoryThrows) {
    TempDir dir;
    std::filesystem::create_directory(dir / "locked");
    orvane_test::spit(dir / "locked/inside", "x");
    ::chmod((dir / "locked").c_str(), 0);
    ::chmod(dir.path().c_str(), 0755);
    // The temporary directory was just given mode 0755 so that another user can pass through it;
    // the EACCES then comes from "locked" and not from its parent.
    const std::string path = dir / "locked/inside";
    // A child does the check because giving up root cannot be undone in the test process. The
    // group has to be changed before the user, as setgid would fail once root is gone.
    pid_t pid = ::fork();
    if (pid == 0) {
        // Root searches every directory: drop to a fixture user first.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        // Exit codes tell the outcomes apart: 0 for a StatError with EACCES, 2 for a StatError
        // with another errno, 1 for no exception, 3 if the ids could not be dropped.
        try {
            A::exists(path);
        } catch (const X::IO::StatError& e) {
            ::_exit(e.get("error") == EACCES ? 0 : 2);
        }
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::chmod((dir / "locked").c_str(), 0700);
    // Asserted after the mode is restored, so that an early return does not leave a directory that
    // cannot be emptied.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Autodie, OpenModesAndFailures) {
    TempDir dir;
    const std::string path = dir / "f";
    {
        auto fd = A::open(">", path, 0640);
        EXPECT_TRUE(fd.is_open());
        EXPECT_TRUE(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC);
        A::print(fd.get(), "hello");
    }
    {
        auto fd = A::open(">>", path);
        A::print(fd.get(), " world");
    }
    EXPECT_EQ(orvane_test::slurp(path), "hello world");
    {
        auto fd = A::open("<", path);
        std::string buf;
        EXPECT_EQ(A::sysread_sigguard(fd.get(), buf, 5), 5u);
        EXPECT_EQ(buf, "hello");
        // seek returns the absolute position: the file has 11 bytes, so 5 before the end is 6.
        EXPECT_EQ(A::seek(fd.get(), -5, SEEK_END), 6);
        // The offset equals the buffer's length, so the bytes are appended. Asking for 100 with 5
        // left gives a short count, not an error.
        EXPECT_EQ(A::sysread_sigguard(fd.get(), buf, 100, static_cast<long>(buf.size())), 5u);
        EXPECT_EQ(buf, "helloworld");
    }
    auto e = expect_error([&] { A::open("<", dir / "missing"); }, "IO::FileOpenError");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->get("mode"), "<");
    EXPECT_EQ(e->get("path"), dir / "missing");
    EXPECT_EQ(e->get("error"), ENOENT);
    EXPECT_EQ(e->get("immutable"), false);
    EXPECT_EQ(e->get("append_only"), false);
    // Pipe and duplicate modes are refused as bad parameters, not reported as a failed open, even
    // though the path exists.
    EXPECT_THROW(A::open("-|", path), X::InvalidParameter);
    EXPECT_THROW(A::open("<&", path), X::InvalidParameter);
}

TEST(Autodie, WriteErrorReportsTheLengthToBeWritten) {
    struct Row {
        std::optional<std::size_t> length;
        std::optional<long> offset;
        std::size_t want;
    };
    // The expected length is what remains after the offset, capped by the requested length. With
    // 10 bytes, offset -4 starts at index 6 and leaves 4; length 20 at offset 3 is cut to 7.
    // Offset 10 is the end of the buffer: it leaves 0 bytes, yet the write is still attempted and
    // fails.
    const Row rows[] = {
        {std::nullopt, std::nullopt, 10}, {std::nullopt, -4, 4}, {std::nullopt, 3, 7},
        {5, 3, 5},                        {20, 3, 7},            {std::nullopt, 10, 0},
    };
    const std::string buffer = "0123456789";
    // Used up before the A::open further down, which could be given this same number.
    const int fd = closed_fd();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.want);
        auto e = expect_error([&] { A::syswrite_sigguard(fd, buffer, r.length, r.offset); }, "IO::FileWriteError");
        ASSERT_TRUE(e);
        EXPECT_EQ(e->get("length"), r.want);
        EXPECT_EQ(e->get("error"), EBADF);
    }
    // One step past either end is refused as a parameter error, before the bad descriptor matters.
    EXPECT_THROW(A::syswrite_sigguard(fd, buffer, std::nullopt, 11), X::InvalidParameter);
    EXPECT_THROW(A::syswrite_sigguard(fd, buffer, std::nullopt, -11), X::InvalidParameter);

    // On success the offset and length pick the bytes.
    TempDir dir;
    auto out = A::open(">", dir / "w");
    // Offset -6 starts at index 4 and writes "456"; the next call starts at 8 and adds "89".
    EXPECT_EQ(A::syswrite_sigguard(out.get(), buffer, 3, -6), 3u);
    EXPECT_EQ(A::syswrite(out.get(), buffer, std::nullopt, 8), 2u);
    EXPECT_EQ(orvane_test::slurp(dir / "w"), "45689");
}

// A write into a full pipe that a SIGALRM interrupts after 50 ms, while a
// child drains the pipe after 300 ms.
class InterruptedWrite : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::pipe2(fds_, O_CLOEXEC), 0);
        // The pipe is filled in non-blocking mode so that the filling stops with an error when
        // there is no room. The old flags are put back afterwards, because the write under test
        // has to block.
        const int flags = ::fcntl(fds_[1], F_GETFL);
        ::fcntl(fds_[1], F_SETFL, flags | O_NONBLOCK);
        const std::string chunk(65536, 'z');
        while (::write(fds_[1], chunk.data(), chunk.size()) > 0) {
        }
        // Single bytes take up room that the large chunks may have left.
        while (::write(fds_[1], "z", 1) > 0) {
        }
        ::fcntl(fds_[1], F_SETFL, flags);
        struct sigaction sa {};
        // An empty handler is enough: it replaces the default action of SIGALRM, which would end
        // the process, and lets the blocked write return.
        sa.sa_handler = [](int) {};
        sa.sa_flags = 0;  // no SA_RESTART: the write fails with EINTR
        ::sigaction(SIGALRM, &sa, &old_);
        reader_ = ::fork();
        // The child closes its copy of the write end; otherwise its read loop would not see end of
        // file and TearDown would wait forever.
        if (reader_ == 0) {
            ::close(fds_[1]);
            ::usleep(300000);
            char buf[65536];
            while (::read(fds_[0], buf, sizeof buf) > 0) {
            }
            ::_exit(0);
        }
        ::close(fds_[0]);
        // The zero interval makes this a one-shot timer, so the write is interrupted once, well
        // before the child starts to drain.
        itimerval t{};
        t.it_value.tv_usec = 50000;
        ::setitimer(ITIMER_REAL, &t, nullptr);
    }
    // The order matters: the timer stops before the old signal action returns, and the write end
    // closes before waitpid because the child reads until end of file.
    void TearDown() override {
        itimerval off{};
        ::setitimer(ITIMER_REAL, &off, nullptr);
        ::close(fds_[1]);
        ::waitpid(reader_, nullptr, 0);
        ::sigaction(SIGALRM, &old_, nullptr);
    }
    int fds_[2] = {-1, -1};
    pid_t reader_ = -1;
    struct sigaction old_ {};
};

// The first attempt ends with EINTR after 50 ms; the retry blocks until the child makes room.
TEST_F(InterruptedWrite, SigguardRetries) { EXPECT_EQ(A::syswrite_sigguard(fds_[1], "abc"), 3u); }

TEST_F(InterruptedWrite, PlainSyswriteThrows) {
    auto e = expect_error([&] { A::syswrite(fds_[1], "abc"); }, "IO::FileWriteError");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->get("error"), EINTR);
    EXPECT_FALSE(A::_SYSWRITE_FAIL_EINTR);  // the override ends with the call
}

TEST(Autodie, WriteAllToASlowReader) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[1]);
        std::size_t total = 0;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0) {
            total += static_cast<std::size_t>(n);
            // With full 4096-byte reads the remainder is 0 at each 16th read, so the child pauses
            // about once per 64 KiB.
            if (total % (64 * 1024) < 4096) ::usleep(2000);
        }
        ::_exit(total == (1u << 20) ? 0 : 1);
    }
    ::close(fds[0]);
    // One MiB is more than a pipe holds by default, so the writer has to wait for the reader
    // repeatedly.
    std::string data(1u << 20, 'q');
    A::syswrite_all(fds[1], data);
    ::close(fds[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Autodie, SysreadOffsets) {
    struct Row {
        std::string start;
        std::optional<long> offset;
        std::string want;
    };
    // Without an offset the buffer is replaced. Offset 2 keeps "01" and drops the rest, -3 counts
    // from the end and keeps 7 characters, and 4 on a 2-character buffer pads with two NUL bytes.
    // That last string needs its explicit length of 7 because a literal would stop at the first
    // NUL.
    const Row rows[] = {
        {"old", std::nullopt, "abc"},
        {"0123456789", 2, "01abc"},
        {"0123456789", -3, "0123456abc"},
        {"xy", 4, std::string("xy\0\0abc", 7)},
    };
    TempDir dir;
    orvane_test::spit(dir / "in", "abc");
    for (const auto& r : rows) {
        SCOPED_TRACE(r.want);
        auto fd = A::open("<", dir / "in");
        std::string buf = r.start;
        EXPECT_EQ(A::sysread_sigguard(fd.get(), buf, 3, r.offset), 3u);
        EXPECT_EQ(buf, r.want);
        EXPECT_EQ(A::sysread_sigguard(fd.get(), buf, 3), 0u);  // end of file
    }
    std::string buf = "keep";
    // Offset -5 lies before the start of a 4-character buffer, so the call is refused and standard
    // input is not read.
    EXPECT_THROW(A::sysread_sigguard(0, buf, 3, -5), X::InvalidParameter);
    // Offset 2 would cut "keep" on success; the check below shows that a failed read leaves the
    // buffer whole.
    expect_error([&] { A::sysread_sigguard(closed_fd(), buf, 3, 2); }, "IO::FileReadError");
    EXPECT_EQ(buf, "keep");
}

TEST(Autodie, StatRenameTruncateUnlink) {
    TempDir dir;
    orvane_test::spit(dir / "a", "12345");
    errno = EXDEV;
    EXPECT_EQ(A::stat(dir / "a").st_size, 5);
    A::rename(dir / "a", dir / "b");
    A::truncate(dir / "b", 2);
    EXPECT_EQ(orvane_test::slurp(dir / "b"), "12");
    EXPECT_EQ(A::unlink_if_exists(dir / "b"), 1);
    // Already gone is a result, 0, and not an error; errno must still hold the seeded value
    // afterwards.
    EXPECT_EQ(A::unlink_if_exists(dir / "b"), 0);
    EXPECT_EQ(errno, EXDEV);

    auto by_fd = expect_error([] { A::stat(closed_fd()); }, "IO::StatError");
    ASSERT_TRUE(by_fd);
    // A stat by descriptor has no path to report, so the field is absent, not empty.
    EXPECT_FALSE(by_fd->has("path"));
    EXPECT_EQ(by_fd->get("error"), EBADF);
    auto by_path = expect_error([&] { A::stat(dir / "b"); }, "IO::StatError");
    ASSERT_TRUE(by_path);
    EXPECT_EQ(by_path->get("path"), dir / "b");

    auto ren = expect_error([&] { A::rename(dir / "b", dir / "c"); }, "IO::RenameError");
    ASSERT_TRUE(ren);
    EXPECT_EQ(ren->get("newpath"), dir / "c");
    EXPECT_EQ(ren->get("error"), ENOENT);

    std::filesystem::create_directory(dir / "d");
    auto un = expect_error([&] { A::unlink_if_exists(dir / "d"); }, "IO::UnlinkError");
    ASSERT_TRUE(un);
    // EISDIR is what Linux gives for unlink on a directory; POSIX names EPERM.
    EXPECT_EQ(un->get("error"), EISDIR);

    auto tr = expect_error([&] { A::truncate(dir / "none", 0); }, "IO::FileTruncateError");
    ASSERT_TRUE(tr);
    EXPECT_EQ(tr->get("length"), 0);
    EXPECT_THROW(A::seek(closed_fd(), 0, SEEK_SET), X::IO::FileSeekError);
    EXPECT_THROW(A::close(closed_fd(), "x"), X::IO::FileCloseError);
    EXPECT_THROW(A::fcntl(closed_fd(), F_GETFD), X::IO::FcntlError);
    EXPECT_THROW(A::print(closed_fd(), "x"), X::IO::FileWriteError);
}

}  // namespace
