/*
 * Drives MultiPartReader over a body split in two: bytes handed over as already read, and a memory
 * file that supplies the rest. The fixture builds the reader and owns the descriptors, while
 * parts_of walks the body the way a form parser would. The tests vary split point, buffer size,
 * declared length and line limits, and check the data as well as the flags that tell a complete
 * body from a truncated one.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "FormFixture.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Form/MultiPartReader.hpp"

using Orvane::Form::MultiPartReader;
using form_test::memory_file;

namespace {

class ReaderTest : public ::testing::Test {
protected:
    // A pending alarm outlives the object that set it, and SIGALRM would kill the whole test
    // process, so it is cancelled before the descriptors are closed.
    void TearDown() override {
        ::alarm(0);
        for (int fd : fds_) ::close(fd);
    }
    // A reader over `body`, of which the parser already read `first` bytes.
    MultiPartReader make(const std::string& body, std::size_t first, std::size_t buffer,
                         std::int64_t content_length = -1, const std::string& bound = "--b") {
        int fd = memory_file(body.substr(first));
        fds_.push_back(fd);
        return MultiPartReader({body.substr(0, first), fd, bound,
                                content_length < 0 ? static_cast<std::int64_t>(body.size()) : content_length, buffer,
                                360, std::nullopt});
    }
    std::vector<int> fds_;
};

// The data of every part, read the way the form parser drives the reader.
std::vector<std::string> parts_of(MultiPartReader& r) {
    std::vector<std::string> parts;
    while (r.has_bytes_left()) {
        if (r.inheaders()) {
            auto h = r.read_header_block(1024);
            EXPECT_TRUE(h);
            r.set_inheaders(false);
            // The entry is added with the headers, so a part without data still counts and
            // parts.back() below has an element to refer to.
            parts.emplace_back();
        } else if (r.end_of_part()) {
            r.next_part();
        } else {
            parts.back() += r.read_part();
        }
    }
    return parts;
}

}  // namespace

TEST_F(ReaderTest, DelimiterSplitAcrossReadsNeverLeaksIntoTheData) {
    // Both strings hold false starts of the delimiter "\r\n--b". data2 is such a start followed
    // directly by the real one, so a reader that drops or swallows a partial match loses bytes
    // here.
    const std::string data1 = "x\r\n--\r\r\n-b\r";
    const std::string data2 = "\r\n--";
    const std::string body = "--b\r\nH: 1\r\n\r\n" + data1 + "\r\n--b\r\n\r\n" + data2 + "\r\n--b--\r\nepilogue";
    for (std::size_t buffer = 1; buffer <= body.size(); ++buffer) {
        // Five bytes are exactly the first boundary line; the other value makes the read-ahead as
        // long as the buffer, capped at the body.
        for (std::size_t first : {std::size_t{5}, buffer < body.size() ? buffer : body.size()}) {
            auto r = make(body, first, buffer);
            auto parts = parts_of(r);
            ASSERT_EQ(parts, (std::vector<std::string>{data1, data2})) << buffer << "/" << first;
            EXPECT_TRUE(r.finished());
            EXPECT_FALSE(r.early_eof());
            EXPECT_FALSE(r.unterminated());
        }
    }
}

TEST_F(ReaderTest, ShortPartComesInOneChunk) {
    const std::string body = "--b\r\nH: 1\r\n\r\nshort\r\n--b--\r\n";
    auto r = make(body, body.size(), 65536);
    EXPECT_TRUE(r.end_of_part());
    EXPECT_EQ(r.next_part(), "--b\r\n");
    EXPECT_EQ(r.read_header_block(100), "H: 1\r\n\r\n");
    r.set_inheaders(false);
    EXPECT_EQ(r.read_part(), "short");
    EXPECT_TRUE(r.end_of_part());
    EXPECT_EQ(r.next_part(), "\r\n--b--\r\n");
    EXPECT_FALSE(r.has_bytes_left());
}

TEST_F(ReaderTest, EarlyEndOfStream) {
    const std::string body = "--b\r\n\r\npartial data";
    // The declared length of 1000 far exceeds the 19 bytes present, so the stream runs dry before
    // the reader has what it was promised.
    auto r = make(body, 5, 4, 1000);
    r.next_part();
    EXPECT_EQ(r.read_header_block(100), "\r\n");  // a part without headers
    r.set_inheaders(false);
    std::string data;
    while (!r.end_of_part()) data += r.read_part();
    EXPECT_EQ(data, "partial data");
    EXPECT_TRUE(r.early_eof());
    EXPECT_TRUE(r.unterminated());
    EXPECT_FALSE(r.has_bytes_left());
}

TEST_F(ReaderTest, ReadlineAndLimits) {
    auto r = make("--b\r\nline one\nrest without end", 0, 3);
    EXPECT_EQ(r.readline(), "--b\r\n");
    // "line one\n" has 9 bytes, over the limit of 4.
    EXPECT_EQ(r.readline("\n", 4), std::nullopt);  // stays buffered
    EXPECT_EQ(r.readline(), "line one\n");
    // With no terminator before the end of input, the remainder itself is the line.
    EXPECT_EQ(r.readline("\r\n"), "rest without end");
    EXPECT_FALSE(r.has_bytes_left());

    auto huge = make("--b\r\n" + std::string(5000, 'h'), 0, 64);
    huge.next_part();
    EXPECT_EQ(huge.read_header_block(1000), std::nullopt);

    // A boundary line that never ends is no boundary: reading stops.
    auto bad = make("--b" + std::string(5000, '-'), 0, 64);
    bad.next_part();
    EXPECT_TRUE(bad.finished());
    EXPECT_TRUE(bad.unterminated());
    EXPECT_FALSE(bad.has_bytes_left());
}

TEST_F(ReaderTest, ConstructorRefusesMissingParts) {
    int fd = memory_file("x");
    fds_.push_back(fd);
    // In turn: a zero buffer size, an empty boundary and a negative descriptor.
    EXPECT_THROW(MultiPartReader({"", fd, "--b", 1, 0, 360, std::nullopt}), Orvane::Exception::InvalidParameter);
    EXPECT_ANY_THROW(MultiPartReader({"", fd, "", 1, 10, 360, std::nullopt}));
    EXPECT_ANY_THROW(MultiPartReader({"", -1, "--b", 1, 10, 360, std::nullopt}));
}
