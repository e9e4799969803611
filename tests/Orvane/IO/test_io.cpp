#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "Orvane/Exception.hpp"
#include "Orvane/IO.hpp"
#include "Orvane/IO/Flush.hpp"

using Orvane::IO::read_bytes_to_end_of_line;
using Orvane::IO::Flush::write_all;

namespace {

int temp_file(const std::string& content) {
    char path[] = "/tmp/orvane-io-XXXXXX";
    int fd = ::mkstemp(path);
    ::unlink(path);
    [[maybe_unused]] auto n = ::write(fd, content.data(), content.size());
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

TEST(IOReadBytesToEndOfLine, RegularFileBlocksEndAtLineEnds) {
    int fd = temp_file("alpha\nbeta\ngamma\ndelta");
    EXPECT_EQ(read_bytes_to_end_of_line(fd, 3), "alpha\n");
    EXPECT_EQ(read_bytes_to_end_of_line(fd, 5), "beta\n");  // ends at a newline already
    EXPECT_EQ(read_bytes_to_end_of_line(fd, 1), "gamma\n");
    EXPECT_EQ(read_bytes_to_end_of_line(fd, 100), "delta");
    EXPECT_EQ(read_bytes_to_end_of_line(fd, 100), std::nullopt);
    ::close(fd);

    std::string long_line(10000, 'x');
    fd = temp_file(long_line + "\nnext\n");
    EXPECT_EQ(read_bytes_to_end_of_line(fd, 10), long_line + "\n");
    EXPECT_EQ(read_bytes_to_end_of_line(fd), "next\n");
    ::close(fd);

    EXPECT_THROW(read_bytes_to_end_of_line(-1), Orvane::Exception::IO::FileReadError);
}

TEST(IOReadBytesToEndOfLine, PipeReadsTheRestOfTheLine) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    std::string text = "one two\nthree\n";
    ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fds[1]);
    EXPECT_EQ(read_bytes_to_end_of_line(fds[0], 2), "one two\n");
    EXPECT_EQ(read_bytes_to_end_of_line(fds[0], 2), "three\n");
    EXPECT_EQ(read_bytes_to_end_of_line(fds[0], 2), std::nullopt);
    ::close(fds[0]);
}

class WriteAll : public ::testing::Test {
protected:
    void SetUp() override {
        ::signal(SIGPIPE, SIG_IGN);  // as the program does at start
        ASSERT_EQ(::pipe2(fds_, O_CLOEXEC | O_NONBLOCK), 0);
    }
    void TearDown() override {
        if (fds_[0] >= 0) ::close(fds_[0]);
        ::close(fds_[1]);
    }
    int fds_[2] = {-1, -1};
};

TEST_F(WriteAll, MegabyteToASlowlyDrainedPipe) {
    std::string data(1 << 20, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 4096);
    pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        ::close(fds_[1]);
        ::fcntl(fds_[0], F_SETFL, 0);
        std::string got;
        char buf[16384];
        ssize_t n;
        while ((n = ::read(fds_[0], buf, sizeof buf)) > 0) {
            got.append(buf, static_cast<std::size_t>(n));
            ::usleep(2000);  // a slow reader
        }
        ::_exit(got == data ? 0 : 1);
    }
    ::close(fds_[0]);
    fds_[0] = -1;
    errno = 42;
    write_all(fds_[1], 5, data);
    EXPECT_EQ(errno, 42);
    ::close(fds_[1]);
    fds_[1] = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    int status = 0;
    ASSERT_EQ(::waitpid(reader, &status, 0), reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(WriteAll, TimesOutWhenNobodyReads) {
    std::string data(1 << 20, 'x');
    auto start = std::chrono::steady_clock::now();
    try {
        write_all(fds_[1], 0.3, data);
        ADD_FAILURE();
    } catch (const Orvane::Exception::Timeout& e) {
        EXPECT_EQ(e.get("timeout"), 0.3);
        EXPECT_GT(e.get("length").get<std::size_t>(), 0u);
        EXPECT_LT(e.get("length").get<std::size_t>(), data.size());
    }
    double took = seconds_since(start);
    EXPECT_GE(took, 0.3);
    EXPECT_LT(took, 5);
}

TEST_F(WriteAll, FailsWhenTheReaderHasGoneAndRefusesBadTimeOuts) {
    ::close(fds_[0]);
    fds_[0] = -1;
    try {
        write_all(fds_[1], 1, "data");
        ADD_FAILURE();
    } catch (const Orvane::Exception::IO::FileWriteError& e) {
        EXPECT_EQ(e.get("error"), EPIPE);
        EXPECT_EQ(e.get("length"), 4);
    }
    EXPECT_THROW(write_all(fds_[1], -1, "x"), Orvane::Exception::InvalidParameter);
    write_all(fds_[1], 1, "");  // nothing to write: no error
}

TEST_F(WriteAll, DescriptorAbove1023) {
    int high = ::fcntl(fds_[1], F_DUPFD_CLOEXEC, 1500);
    if (high < 0) GTEST_SKIP() << "descriptor limit too low";
    write_all(high, 1, "far");
    char buf[4];
    EXPECT_EQ(::read(fds_[0], buf, sizeof buf), 3);
    ::close(high);
}
