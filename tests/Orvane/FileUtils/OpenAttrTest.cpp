/*
 * Exercises the descriptor-opening and inode-attribute helpers on real files inside a temporary
 * directory. Two tests open files with set permissions and compare the resulting mode, errno and
 * process umask; two others ask for the immutable and append-only flags by path and by descriptor.
 * The umask belongs to the whole process, so the tests that change it keep the former value and
 * set it again at the end.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "Orvane/FileUtils/Attr.hpp"
#include "Orvane/FileUtils/Open.hpp"
#include "tests/support/TempDir.hpp"

using orvane_test::mode_of;
using orvane_test::TempDir;
namespace Open = Orvane::FileUtils::Open;

TEST(SysopenWithRealPerms, CreatedFileGetsExactBitsWhateverTheUmask) {
    TempDir dir;
    // The umask can be read only by setting it, so the value returned here is kept for the last
    // line of the test.
    const mode_t old = ::umask(077);
    struct Row {
        const char* name;
        mode_t umask;
        mode_t perms;
        mode_t want;
    };
    const Row rows[] = {
        {"a", 077, 0644, 0644}, {"b", 0, 0600, 0600}, {"c", 022, 0666, 0666},
        {"d", 077, 04755, 0755},  // masked to 0777: no set-id bits
    };
    for (const auto& r : rows) {
        ::umask(r.umask);
        // An ordinary open under umask 077 would cut row a's 0644 down to 0600, so the mask must
        // play no part in the creation.
        int fd = Open::sysopen_with_real_perms(dir / r.name, O_WRONLY | O_CREAT | O_EXCL, r.perms);
        ASSERT_GE(fd, 0) << r.name;
        EXPECT_EQ(mode_of(dir / r.name), r.want) << r.name;
        // Setting 0 is just a way to read the mask the helper left; the next row sets its own mask
        // again.
        EXPECT_EQ(::umask(0), r.umask) << "umask restored for " << r.name;
        // The flags passed in have no O_CLOEXEC, so the helper must add it.
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
        ::close(fd);
    }
    ::umask(022);
    // Without the third argument the umask counts again: 0666 with the bits of 022 removed is
    // 0644.
    int fd = Open::sysopen_with_real_perms(dir / "e", O_WRONLY | O_CREAT);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(mode_of(dir / "e"), 0644u) << "no permissions: 0666 under the umask";
    ::close(fd);
    ::umask(old);
}

TEST(SysopenWithRealPerms, TextModeAndFailures) {
    TempDir dir;
    int fd = Open::sysopen_with_real_perms(dir / "t", std::string("O_WRONLY|O_CREAT|O_EXCL"), 0640);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(mode_of(dir / "t"), 0640u);
    ::close(fd);

    // Cleared so that EEXIST can come only from the next call, which fails because the file
    // already exists and O_EXCL forbids reuse.
    errno = 0;
    EXPECT_EQ(Open::sysopen_with_real_perms(dir / "t", std::string("O_WRONLY|O_CREAT|O_EXCL"), 0640), -1);
    EXPECT_EQ(errno, EEXIST);
    // One unknown name refuses the whole flag text, even though O_WRONLY is valid.
    EXPECT_EQ(Open::sysopen_with_real_perms(dir / "u", std::string("O_WRONLY|O_BOGUS")), -1);
    EXPECT_EQ(errno, EINVAL);
    // Fixes a known mask for the failing open below; the last check both reads the mask and puts
    // the former one back.
    const mode_t before = ::umask(022);
    EXPECT_EQ(Open::sysopen_with_real_perms(dir / "no/such", O_RDONLY, 0600), -1);
    EXPECT_EQ(errno, ENOENT) << "errno of the open survives the umask restore";
    EXPECT_EQ(::umask(before), 022u);
}

TEST(FileAttributes, PlainMissingAndSpecialFiles) {
    TempDir dir;
    orvane_test::spit(dir / "f", "x");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // A value these lookups would not produce themselves: "missing" would naturally leave ENOENT,
    // so finding ENOSPC afterwards proves errno was preserved.
    errno = ENOSPC;
    // The FIFO has no writer, so a blocking read-only open of it would hang the test.
    for (const std::string name : {"f", "missing", "fifo"}) {
        auto a = Orvane::FileUtils::Attr::get_file_or_fh_attributes(dir / name);
        EXPECT_FALSE(a.IMMUTABLE) << name;
        EXPECT_FALSE(a.APPEND_ONLY) << name;
    }
    EXPECT_EQ(errno, ENOSPC);
}

TEST(FileAttributes, AppendOnlyFlagIsSeen) {
    TempDir dir;
    const std::string f = dir / "f";
    orvane_test::spit(f, "x");
    int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int flags = 0;
    // The root check comes first, so the ioctl is tried only as root; its result in flags is also
    // what is written back later.
    if (::geteuid() != 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        ::close(fd);
        GTEST_SKIP() << "inode flags need root and a file system that has them";
    }
    // FS_IOC_SETFLAGS replaces the whole set, so the existing flags are kept and one bit is added.
    int set = flags | FS_APPEND_FL;
    if (::ioctl(fd, FS_IOC_SETFLAGS, &set) != 0) {
        ::close(fd);
        GTEST_SKIP() << "this file system refuses the append-only flag";
    }
    // Both lookups run while the flag is set. The old flags go back before the checks because an
    // append-only file cannot be unlinked, which would block removal of the directory.
    auto by_path = Orvane::FileUtils::Attr::get_file_or_fh_attributes(f);
    auto by_fd = Orvane::FileUtils::Attr::get_file_or_fh_attributes(fd);
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
    EXPECT_TRUE(by_path.APPEND_ONLY);
    EXPECT_TRUE(by_fd.APPEND_ONLY);
    EXPECT_FALSE(by_path.IMMUTABLE);
}
