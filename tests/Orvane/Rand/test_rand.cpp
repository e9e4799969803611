/*
 * Tests random strings drawn from a character set: how bytes map to characters, how unused bytes
 * wait in a pool, which source is read and which arguments are refused. Several tests install
 * their own byte source so that the output can be predicted. The sources and the pool are global,
 * so TearDown resets all three. Pooled bytes are used before the source is asked again, so a test
 * that changes the source within one process clears the pool first.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Orvane/Rand/Get.hpp"

namespace Get = Orvane::Rand::Get;

namespace {

constexpr std::string_view DIGITS = "0123456789";

// A getrandom stand-in that hands out `bytes` over and over and counts calls.
struct FixedSource {
    std::string bytes;
    int calls = 0;
    // Runs on across calls, so a second read continues the pattern where the first one stopped.
    std::size_t pos = 0;
    long operator()(std::size_t count, void* buf) {
        ++calls;
        auto* out = static_cast<unsigned char*>(buf);
        for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<unsigned char>(bytes[pos++ % bytes.size()]);
        return static_cast<long>(count);
    }
};

class RandTest : public ::testing::Test {
protected:
    void TearDown() override {
        Get::set_getrandom(nullptr);
        Get::set_random_device(std::nullopt);
        Get::clear_pool();
    }
    static void use(std::shared_ptr<FixedSource> src) {
        // The lambda shares ownership, so the source lives as long as it is installed while the
        // test can still read its call count.
        Get::set_getrandom([src](std::size_t n, void* b) { return (*src)(n, b); });
    }
    // Behaves like a failed system call: -1 as the result and the reason in errno.
    static void getrandom_fails(int error) {
        Get::set_getrandom([error](std::size_t, void*) {
            errno = error;
            return -1L;
        });
    }
};

TEST_F(RandTest, BytesMapWithoutBias) {
    // Holds each byte value once, so the output shows exactly how many values are kept and how
    // evenly they spread.
    std::string every(256, '\0');
    for (int i = 0; i < 256; ++i) every[i] = static_cast<char>(i);
    struct Case {
        std::string_view set;
        // The largest multiple of the set's size that fits in 256. Ten digits keep 25 x 10 = 250
        // values; keeping the other six as well would favour the first six digits.
        std::size_t kept;
    } cases[] = {{DIGITS, 250}, {"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-.", 256},
                 {Get::DEFAULT_CHARACTERS, 252}, {"x", 256}};
    for (const auto& c : cases) {
        const std::string out = Get::map_bytes(c.set, every);
        ASSERT_EQ(out.size(), c.kept) << c.set;
        // Every character of the set appears equally often.
        for (char ch : c.set)
            EXPECT_EQ(static_cast<std::size_t>(std::count(out.begin(), out.end(), ch)), c.kept / c.set.size())
                << c.set << " " << ch;
    }
    EXPECT_EQ(Get::map_bytes(DIGITS, std::string("\xf9\xfa\xff\x00\x0b", 5)), "901");  // 249 kept, 250+ dropped
}

TEST_F(RandTest, DrawsFromTheInjectedSourceAndKeepsTheSurplusInThePool) {
    auto src = std::make_shared<FixedSource>();
    // 250, 251 and 255 are dropped for a set of ten, and 12 wraps to 2.
    src->bytes = std::string("\xfa\xfb\x07\x03\xff\x0c", 6);  // digits: 7, 3, 2
    use(src);
    EXPECT_EQ(Get::getranddata(3, DIGITS), "732");
    EXPECT_EQ(src->calls, 1);  // one read filled the pool (4 x 16 bytes)
    // Both draws together need nine digits, which use 18 of the 64 bytes already read, so the
    // source is not asked again.
    EXPECT_EQ(Get::getranddata(6, DIGITS), "732732");
    EXPECT_EQ(src->calls, 1);
    Get::clear_pool();
    Get::getranddata(1, DIGITS);
    EXPECT_EQ(src->calls, 2);
}

TEST_F(RandTest, InterruptedCallsAreRepeated) {
    int calls = 0;
    Get::set_getrandom([&calls](std::size_t n, void* b) -> long {
        // The first two calls fail with EINTR and the third succeeds, hence the count of 3 below.
        if (++calls < 3) {
            errno = EINTR;
            return -1;
        }
        std::memset(b, 1, n);
        return static_cast<long>(n);
    });
    EXPECT_EQ(Get::getranddata(4, DIGITS), "1111");
    EXPECT_EQ(calls, 3);
}

TEST_F(RandTest, ChildDoesNotReuseTheParentsPool) {
    auto parent = std::make_shared<FixedSource>();
    parent->bytes = "\x01";
    use(parent);
    ASSERT_EQ(Get::getranddata(2, DIGITS), "11");  // the pool still holds 1s
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child inherits a copy of the pool full of 1s, so "2222" can appear only if that copy
        // is abandoned and the new source is read.
        auto child = std::make_shared<FixedSource>();
        child->bytes = "\x02";
        use(child);
        // _exit reports through the status and skips the test framework's own cleanup in the
        // child.
        _exit(Get::getranddata(4, DIGITS) == "2222" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Get::getranddata(2, DIGITS), "11");  // the parent keeps its own
}

TEST_F(RandTest, FallsBackToTheDeviceAndThrowsWithoutAnySource) {
    getrandom_fails(ENOSYS);
    // Zero bytes map to the first character of the set, which is '0'.
    Get::set_random_device("/dev/zero");
    EXPECT_EQ(Get::getranddata(5, DIGITS), "00000");

    char file[] = "/tmp/rand-test-XXXXXX";
    int fd = ::mkstemp(file);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "0123456789", 10), 10);
    ::close(fd);
    for (const std::string& device : {std::string("/nonexistent/random"), std::string(file)}) {
        // Bytes left over from an earlier draw would otherwise answer the request, and no source
        // would be tried.
        Get::clear_pool();
        getrandom_fails(EIO);
        Get::set_random_device(device);
        EXPECT_THROW(Get::getranddata(5, DIGITS), Orvane::Exception::Rand::Unavailable) << device;
    }
    ::unlink(file);
}

TEST_F(RandTest, LengthsAndSets) {
    // Empty text and "0" both select the default length instead of an empty result.
    EXPECT_EQ(Get::getranddata(std::string_view("")).size(), Get::DEFAULT_LENGTH);
    EXPECT_EQ(Get::getranddata(std::string_view("0")).size(), Get::DEFAULT_LENGTH);
    EXPECT_EQ(Get::getranddata(std::string_view("10"), DIGITS).size(), 10u);
    // Only plain digits are accepted, with no sign, space or fraction, and the last value is too
    // large to represent.
    for (const char* bad : {"abc", "1.5", "-1", " 3", "99999999999999999999999"})
        EXPECT_THROW(Get::getranddata(std::string_view(bad)), Orvane::Exception::InvalidParameter) << bad;
    EXPECT_THROW(Get::getranddata(4, ""), Orvane::Exception::InvalidParameter);
    // One byte has 256 values, so it cannot select among 257 characters.
    EXPECT_THROW(Get::getranddata(4, std::string(257, 'a')), Orvane::Exception::InvalidParameter);

    // The kernel's source: tokens differ and stay within the set.
    const std::string a = Get::getranddata(32), b = Get::getranddata(32);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find_first_not_of(Get::DEFAULT_CHARACTERS), std::string::npos);
    EXPECT_EQ(Get::getranddata(300, Get::BINARY).size(), 300u);
}

}  // namespace
