/*
 * Checks that file contents are installed whole or not at all, and that symbolic links on the way
 * are resolved component by component. The write tests look at content, mode, inode and directory
 * listing, so a leftover temporary file or a half-written target shows up. Failures are provoked
 * with an existing name, a throwing callback, links owned by another user, and a file size limit
 * set in a forked child. The last test covers the link resolution by itself.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Write.hpp"
#include "Orvane/Readlink.hpp"
#include "tests/support/TempDir.hpp"

using orvane_test::mode_of;
using orvane_test::slurp;
using orvane_test::spit;
using orvane_test::TempDir;
namespace W = Orvane::FileUtils::Write;
namespace X = Orvane::Exception;

namespace {
// Lists the names in a directory to prove that no temporary file stayed behind. Iteration order is
// unspecified, hence the sort before comparing.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}
}  // namespace

TEST(Write, CreatesOnlyNewFilesAndLeavesNothingBehind) {
    TempDir dir;
    auto fd = W::write(dir / "f", "hello", 0640);
    EXPECT_TRUE(fd);
    EXPECT_EQ(slurp(dir / "f"), "hello");
    EXPECT_EQ(mode_of(dir / "f"), 0640u);
    // An existing name is an error for write(), unlike overwrite(), and the first content must
    // survive the attempt.
    EXPECT_THROW(W::write(dir / "f", "again"), X::IO::LinkError);
    EXPECT_EQ(slurp(dir / "f"), "hello");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"f"});
    // The explicit length keeps the NUL inside the name; built from a plain C string it would be
    // just "a".
    EXPECT_THROW(W::write(std::string("a\0b", 3), "x"), X::InvalidParameter);
}

TEST(Write, OverwriteReplacesInOneRenameAndOldReadersKeepTheOldContent) {
    TempDir dir;
    spit(dir / "f", "old content");
    // Opened before the replacement, so this descriptor stays on the old inode after the name
    // points to the new one.
    const int reader = ::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC);
    int seen = 0;
    W::Options opts;
    // Runs when the new file exists but is not yet under its final name. The mode set on the
    // descriptor here is the mode the installed file ends up with.
    opts.before_installation = [&](int fd) {
        ++seen;
        EXPECT_EQ(::fchmod(fd, 0604), 0);
        EXPECT_EQ(slurp(dir / "f"), "old content") << "not yet in place";
    };
    W::overwrite(dir / "f", "new", opts);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(slurp(dir / "f"), "new");
    EXPECT_EQ(mode_of(dir / "f"), 0604u);
    char buf[32];
    // "old content" is 11 bytes and "new" is 3, so the count tells which file the reader sees.
    EXPECT_EQ(::read(reader, buf, sizeof buf), 11);
    ::close(reader);

    // An exception from the callback cancels the installation: it reaches the caller, the old
    // content stays, and the listing below shows the temporary file is gone.
    opts.before_installation = [](int) { throw X::Generic::raw<X::Generic>("refused"); };
    EXPECT_THROW(W::overwrite(dir / "f", "newer", opts), X::Generic);
    EXPECT_EQ(slurp(dir / "f"), "new");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"f"});
    // The parent directory does not exist; this variant reports that as false instead of throwing.
    EXPECT_FALSE(W::overwrite_no_exceptions(dir / "nodir/f", "x"));
    EXPECT_TRUE(W::overwrite_no_exceptions(dir / "g", ""));
    // No mode was given for g, so the file is private to its owner.
    EXPECT_EQ(mode_of(dir / "g"), 0600u);
}

TEST(Write, OverwriteThroughALinkReplacesTheTarget) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "real").c_str(), 0700), 0);
    spit(dir / "real/f", "old");
    ASSERT_EQ(::symlink("real", (dir / "d").c_str()), 0);
    ASSERT_EQ(::symlink("f", (dir / "real/l").c_str()), 0);
    // Two links are followed here: d leads to real, and l inside it leads to f, so real/f is
    // replaced.
    W::overwrite(dir / "d/l", "new");
    EXPECT_EQ(slurp(dir / "real/f"), "new");
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and could not tell whether the link had
    // been overwritten by a regular file.
    ASSERT_EQ(::lstat((dir / "real/l").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link itself stays";
}

TEST(Write, AsRootRefusesLinksOwnedByOthers) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "real").c_str(), 0755), 0);
    spit(dir / "victim", "keep");
    ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / "real/planted").c_str()), 0);
    // Any owner other than the running root user will do. lchown changes the link, not the victim
    // file it points to.
    ASSERT_EQ(::lchown((dir / "real/planted").c_str(), 4321, 4321), 0);
    ASSERT_EQ(::symlink("real", (dir / "dirlink").c_str()), 0);
    ASSERT_EQ(::lchown((dir / "dirlink").c_str(), 4321, 4321), 0);
    EXPECT_THROW(W::overwrite(dir / "real/planted", "evil"), X::IO::UntrustedSymlinkError);
    // A planted link in a middle component is refused too.
    EXPECT_THROW(W::overwrite(dir / "dirlink/new", "evil"), X::IO::UntrustedSymlinkError);
    // The refusal must come before anything is written, neither through the link nor into the
    // directory behind dirlink.
    EXPECT_EQ(slurp(dir / "victim"), "keep");
    EXPECT_FALSE(std::filesystem::exists(dir / "real/new"));
}

TEST(Write, TemporaryNamesFitTheNameLimitAndKeepTheirRandomPart) {
    // A 255-character base plus the six of "RANDOM" makes 261, above the 255-byte limit for a
    // name, so the base must be shortened and the random part kept. The 300 case is too long even
    // before that.
    for (size_t len : {1u, 200u, 240u, 255u, 300u}) {
        const std::string base(len, 'n');
        const std::string tmp = W::temporary_name("/some/dir/" + base, "RANDOM");
        const std::string last = tmp.substr(tmp.rfind('/') + 1);
        EXPECT_LE(last.size(), 255u) << len;
        EXPECT_NE(last.find("RANDOM"), std::string::npos) << len;
        // Searching backwards from position 0 is a "starts with" test. The temporary file must
        // share the target's directory, since a rename cannot cross file systems.
        EXPECT_EQ(tmp.rfind("/some/dir/", 0), 0u);
    }
    TempDir dir;
    const std::string longest(255, 'x');
    W::overwrite(dir / longest, "fits");
    EXPECT_EQ(slurp(dir / longest), "fits");
}

TEST(Write, AFullDiskIsAFailureNotATruncatedFile) {
    // RLIMIT_FSIZE makes the second write fail with EFBIG, in a child.
    TempDir dir;
    spit(dir / "f", "original");
    // The limit would otherwise stay on the test process. The child leaves through _exit, so it
    // does not run the destructor of dir, which the parent still needs.
    const pid_t pid = ::fork();
    if (pid == 0) {
        struct rlimit lim {1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        // Exit codes tell the outcomes apart: 0 the expected EFBIG, 1 no exception at all, 2
        // another errno, 3 another exception type.
        int code = 3;
        try {
            // With a limit of 1000 bytes, the first write can store 1000 of the 5000 and the next
            // one cannot store any.
            W::overwrite(dir / "f", std::string(5000, 'z'));
            code = 1;
        } catch (const X::IO::FileWriteError& e) {
            code = e.get("error") == EFBIG ? 0 : 2;
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Passing the limit also raises SIGXFSZ, which by default kills the process; a normal exit
    // shows the signal did not end the child.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(slurp(dir / "f"), "original");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"f"});
}

TEST(Write, WriteFhRewritesInPlace) {
    TempDir dir;
    spit(dir / "f", "a long old content");
    const int fd = ::open((dir / "f").c_str(), O_RDWR | O_CLOEXEC);
    const ino_t ino = orvane_test::inode_of(dir / "f");
    // Without truncation the longer old text would show through: "shortg old content".
    W::write_fh(fd, "short");
    ::close(fd);
    EXPECT_EQ(slurp(dir / "f"), "short");
    // The same inode means the file was rewritten through the descriptor and not replaced by a
    // rename.
    EXPECT_EQ(orvane_test::inode_of(dir / "f"), ino);
    // The descriptor is closed by now, and seeking to the start is the step that reports it.
    EXPECT_THROW(W::write_fh(fd, "x"), X::IO::FileSeekError);
}

TEST(Readlink, DeepResolvesEveryComponent) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "a").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir / "a/b").c_str(), 0700), 0);
    spit(dir / "a/b/f", "x");
    ASSERT_EQ(::symlink("a/b", (dir / "ab").c_str()), 0);
    // Relative to the directory holding the link, a/b, so it leads through a to b/f and back to
    // a/b/f.
    ASSERT_EQ(::symlink("../b/f", (dir / "a/b/up").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "ab").c_str(), (dir / "abs").c_str()), 0);
    ASSERT_EQ(::symlink("loop2", (dir / "loop1").c_str()), 0);
    ASSERT_EQ(::symlink("loop1", (dir / "loop2").c_str()), 0);
    namespace R = Orvane::Readlink;
    EXPECT_EQ(R::deep(dir / "ab/f"), dir / "a/b/f");
    EXPECT_EQ(R::deep(dir / "abs/up"), dir / "a/b/f");
    // ab is first resolved to a/b, whose parent is a, and from there b/f exists. Dropping "ab/.."
    // as text would give b/f directly under the temporary directory.
    EXPECT_EQ(R::deep(dir / "ab/../b/./f"), dir / "a/b/f") << "'..' is taken after the link";
    // Components that do not exist are kept as they are, after the existing part has been
    // resolved.
    EXPECT_EQ(R::deep(dir / "ab/missing/x"), dir / "a/b/missing/x");
    EXPECT_EQ(R::deep(dir.path() + "//a///b/f"), dir / "a/b/f");
    // loop1 and loop2 point to each other, so resolution must give up with an error instead of
    // running forever.
    EXPECT_THROW(R::deep(dir / "loop1"), X::IO::SymlinkReadError);
    EXPECT_THROW(R::deep(""), X::InvalidParameter);
}
