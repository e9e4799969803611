#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "Orvane/Exception.hpp"
#include "Orvane/LoadFile.hpp"
#include "Orvane/LoadFile/ReadFast.hpp"
#include "tests/support/TempDir.hpp"

using orvane_test::spit;
using orvane_test::TempDir;
namespace L = Orvane::LoadFile;
namespace X = Orvane::Exception;

TEST(LoadFile, ThrowingFamily) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 262144; ++i) text += static_cast<char>('a' + i % 26);
    spit(dir / "exact", text);  // exactly one read chunk
    EXPECT_EQ(L::load(dir / "exact"), text);
    spit(dir / "big", text + text + "tail");
    EXPECT_EQ(L::load(dir / "big").size(), 2 * text.size() + 4);
    EXPECT_EQ(L::load(dir / "exact", 10, 5), text.substr(10, 5));
    EXPECT_EQ(L::load(dir / "exact", 262140), text.substr(262140));
    EXPECT_EQ(L::load(dir / "exact", 262140, 100), text.substr(262140));

    try {
        L::load(dir / "missing");
        FAIL();
    } catch (const X::IO::FileNotFoundError& e) {
        EXPECT_EQ(e.get("error"), ENOENT);
        EXPECT_TRUE(e.isa("IO::FileOpenError"));
    }
    spit(dir / "plain", "x");
    EXPECT_FALSE(L::load_if_exists(dir / "plain/below"));  // ENOTDIR
    EXPECT_FALSE(L::load_if_exists(dir / "missing"));
    EXPECT_EQ(*L::load_if_exists(dir / "plain"), "x");
    EXPECT_THROW(L::load(dir.path()), X::IO::FileReadError);  // a directory: EISDIR on read
    EXPECT_THROW(L::load(std::string("a\0b", 3)), X::IO::FileOpenError);

    ASSERT_EQ(::symlink((dir / "plain").c_str(), (dir / "link").c_str()), 0);
    EXPECT_FALSE(L::load_nofollow_if_exists(dir / "link"));
    EXPECT_EQ(*L::load_if_exists(dir / "link"), "x");
    EXPECT_EQ(*L::load_nofollow_if_exists(dir / "plain"), "x");
}

TEST(LoadFile, QuietFamily) {
    TempDir dir;
    spit(dir / "lines", "one\ntwo\nlast");
    EXPECT_EQ(*L::loadfile(dir / "lines"), "one\ntwo\nlast");
    EXPECT_EQ(*L::loadbinfile(dir / "lines"), "one\ntwo\nlast");
    EXPECT_EQ(*L::loadfileasarrayref(dir / "lines"), (std::vector<std::string>{"one\n", "two\n", "last"}));
    EXPECT_FALSE(L::loadfile(dir / "missing"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(L::loadfile(dir.path()));

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_TRUE(L::slurpfile(fds[1], dir / "lines"));
    ::close(fds[1]);
    char buf[64];
    EXPECT_EQ(::read(fds[0], buf, sizeof buf), 12);
    ::close(fds[0]);
}

TEST(ReadFast, OffsetsAndAppends) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "abcdef", 6), 6);
    ::close(fds[1]);
    std::string buf = "XYZ";
    EXPECT_EQ(L::ReadFast::read_fast(fds[0], buf, 2, 5), 2u);
    EXPECT_EQ(buf, std::string("XYZ\0\0ab", 7));
    EXPECT_EQ(L::ReadFast::read_fast(fds[0], buf, 2), 2u);
    EXPECT_EQ(buf, "cd");
    L::ReadFast::read_all_fast(fds[0], buf);
    EXPECT_EQ(buf, "cdef");
    EXPECT_EQ(L::ReadFast::read_fast(fds[0], buf, 10, buf.size()), 0u);
    ::close(fds[0]);
    EXPECT_THROW(L::ReadFast::read_fast(fds[0], buf, 1), X::IO::FileReadError);  // EBADF
}
