/*
 * Tests the file and directory helpers on a fresh temporary directory: path clean-up, directory
 * creation, listings, cached stat data, lookups in map files, scope guards, buffer moves and JSON
 * writing. Process-wide state such as the umask, the working directory and the stat cache is set
 * at the start of a test that depends on it and put back afterwards, since the tests share one
 * process.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Orvane/Buffer.hpp"
#include "Orvane/Chdir.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/FileLookup.hpp"
#include "Orvane/FileUtils/Dir.hpp"
#include "Orvane/FileUtils/Write/JSON/Lazy.hpp"
#include "Orvane/Mkdir.hpp"
#include "Orvane/Path/Normalize.hpp"
#include "Orvane/SafeDir/MK.hpp"
#include "Orvane/StatCache.hpp"
#include "Orvane/Umask.hpp"
#include "tests/support/TempDir.hpp"

using orvane_test::mode_of;
using orvane_test::slurp;
using orvane_test::spit;
using orvane_test::TempDir;
namespace X = Orvane::Exception;

TEST(Normalize, LexicalRules) {
    namespace N = Orvane::Path::Normalize;
    // The rules work on the text alone and never consult the disk. ".." removes the part before
    // it, is kept at the start of a relative path, and vanishes at the root: "../x/../../y" gives
    // "../../y", but "/../a" gives "/a".
    const std::pair<const char*, const char*> rows[] = {
        {"/a/./b/../c/", "/a/c"}, {"../x/../../y", "../../y"}, {"/../a", "/a"}, {"a//b", "a/b"},
        {"/", "/"}, {"a/..", ""}, {"./a", "a"}, {"..", ".."}, {"/a/b/../../..", "/"},
    };
    for (auto [in, want] : rows) EXPECT_EQ(N::normalize(in), want) << in;
    EXPECT_FALSE(N::normalize(""));
}

TEST(Mkdir, EnsureExistenceAndMode) {
    TempDir dir;
    namespace M = Orvane::Mkdir;
    // New directories lose the bits in the umask, so it is fixed here; the default mode checked
    // below is 0777 without 022, which is 0755.
    const Orvane::Umask keep(022);
    // The result counts the directories made. It is 0 when the directory already has the right
    // mode and -1 when only the mode had to be changed.
    EXPECT_EQ(M::ensure_directory_existence_and_mode(dir / "a/b/c", 0700), 3);
    EXPECT_EQ(mode_of(dir / "a/b/c"), 0700u);
    EXPECT_EQ(mode_of(dir / "a"), 0700u);
    EXPECT_EQ(M::ensure_directory_existence_and_mode(dir / "a/b/c", 0700), 0);
    EXPECT_EQ(M::ensure_directory_existence_and_mode(dir / "a/b/c", 0711), -1);
    EXPECT_EQ(mode_of(dir / "a/b/c"), 0711u);
    EXPECT_EQ(M::ensure_directory_existence_and_mode(dir / "d"), 1);
    EXPECT_EQ(mode_of(dir / "d"), 0755u);
    spit(dir / "file", "x");
    EXPECT_THROW(M::ensure_directory_existence_and_mode(dir / "file/sub", 0700), X::IO::DirectoryCreateError);
    // umask can only be read by setting it, so this call returns the value the library left behind
    // and sets the same one again.
    EXPECT_EQ(::umask(022), 022u) << "the umask is back";
}

TEST(SafeMkdir, TreesModesAndRefusals) {
    TempDir dir;
    namespace MK = Orvane::SafeDir::MK;
    const Orvane::Umask keep(022);
    std::vector<std::string> created;
    // The count and the list cover each level created, outermost first, with the doubled slash
    // gone from the paths.
    EXPECT_EQ(MK::safemkdir(dir / "x//y/z", std::optional<mode_t>(0750), &created), 3);
    EXPECT_EQ(created, (std::vector<std::string>{dir / "x", dir / "x/y", dir / "x/y/z"}));
    EXPECT_EQ(mode_of(dir / "x/y/z"), 0750u);
    // An existing directory also gives 1, so this value alone does not tell whether anything was
    // created; 0 means failure.
    EXPECT_EQ(MK::safemkdir(dir / "x/y/z"), 1);
    EXPECT_EQ(MK::safemkdir(dir / "x/y/z", std::optional<mode_t>(0700)), 1);
    EXPECT_EQ(mode_of(dir / "x/y/z"), 0700u);

    // A mode given as text is octal when it starts with 0 and decimal otherwise. Text that is no
    // usable number falls back to 0755.
    EXPECT_EQ(MK::safemkdir(dir / "m1", std::string_view("0711")), 1);
    EXPECT_EQ(mode_of(dir / "m1"), 0711u);
    EXPECT_EQ(MK::safemkdir(dir / "m2", std::string_view("07")), 1);  // too short: 0755
    EXPECT_EQ(mode_of(dir / "m2"), 0755u);
    EXPECT_EQ(MK::safemkdir(dir / "m3", std::string_view("rwx")), 1);
    EXPECT_EQ(mode_of(dir / "m3"), 0755u);
    EXPECT_EQ(MK::safemkdir(dir / "m4", std::string_view("448")), 1);  // decimal 448 = 0700
    EXPECT_EQ(mode_of(dir / "m4"), 0700u);

    // ".." is resolved; climbing above the first component is refused.
    EXPECT_EQ(MK::safemkdir(dir / "p/q/../r"), 2);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "p/r"));
    EXPECT_FALSE(std::filesystem::exists(dir / "p/q"));
    EXPECT_EQ(MK::safemkdir("a/../../b"), 0);
    EXPECT_EQ(MK::safemkdir("a/.../../b"), 0);

    std::string deep = dir.path();
    // A path with more than a hundred levels is refused as a whole.
    for (int i = 0; i < 101; ++i) deep += "/d";
    EXPECT_EQ(MK::safemkdir(deep), 0);
    spit(dir / "f", "x");
    EXPECT_EQ(MK::safemkdir(dir / "f"), 0);
    // errno is part of the result here, so it is checked straight after the call, before another
    // one can change it.
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(MK::safemkdir(dir / "f/below"), 0);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_THROW(MK::safemkdir_or_die(dir / "f/below"), X::IO::DirectoryCreateError);
    // A link to a directory is not followed for a mode change.
    ASSERT_EQ(::symlink((dir / "m1").c_str(), (dir / "link").c_str()), 0);
    // The refusal matters because a plain chmod follows links and would change the mode of "m1".
    EXPECT_EQ(MK::safemkdir(dir / "link", std::optional<mode_t>(0700)), 0);
    EXPECT_EQ(mode_of(dir / "m1"), 0711u);
}

TEST(DirectoryListing, NodesAndMissingDirectories) {
    TempDir dir;
    namespace D = Orvane::FileUtils::Dir;
    // "." and ".." are not counted; otherwise no directory would ever be empty.
    EXPECT_TRUE(D::get_directory_nodes(dir.path()).empty());
    EXPECT_FALSE(D::directory_has_nodes(dir.path()));
    spit(dir / "a", "");
    spit(dir / ".hidden", "");
    auto names = D::get_directory_nodes(dir.path());
    // The order in which a directory returns its entries is not fixed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "a"}));
    EXPECT_TRUE(D::directory_has_nodes(dir.path()));
    // The _if_exists forms return an empty result for a missing directory, where the plain forms
    // throw.
    EXPECT_FALSE(D::get_directory_nodes_if_exists(dir / "missing"));
    EXPECT_FALSE(D::directory_has_nodes_if_exists(dir / "missing"));
    try {
        D::directory_has_nodes(dir / "missing");
        FAIL();
    } catch (const X::IO::DirectoryOpenError& e) {
        EXPECT_EQ(e.get("error"), ENOENT);
    }
    EXPECT_THROW(D::get_directory_nodes(dir / "a"), X::IO::DirectoryOpenError);
}

TEST(StatCache, AnswersFromTheCacheUntilCleared) {
    TempDir dir;
    namespace SC = Orvane::StatCache;
    // The cache outlives a single test, so it is emptied before and after.
    SC::clearcache();
    const std::string f = dir / "f";
    // A missing file gives 0, and that answer is remembered too, which is why the next call still
    // returns 0 although the file now exists.
    EXPECT_EQ(SC::cachedmtime(f), 0);
    spit(f, "12345");
    EXPECT_EQ(SC::cachedmtime(f), 0) << "cached";
    SC::clearcache();
    struct stat st {};
    ::stat(f.c_str(), &st);
    EXPECT_EQ(SC::cachedmtime(f), st.st_mtime);
    EXPECT_EQ(SC::cachedmtime_size(f).second, 5);
    EXPECT_EQ(SC::cachedmtime_ctime(f).second, st.st_ctime);
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
    // A global switch. With plain stat the dangling link would count as missing and give 0; it
    // must be switched back for the tests that follow.
    SC::USE_LSTAT = true;
    EXPECT_NE(SC::cachedmtime(dir / "dangling"), 0) << "the link's own time";
    SC::USE_LSTAT = false;
    SC::clearcache();
}

TEST(FileLookup, FindsActiveEntriesLiterally) {
    TempDir dir;
    namespace FL = Orvane::FileLookup;
    const std::string f = dir / "map";
    spit(f,
         "# example.com: commented\n"
         "  #example.com: also commented\n"
         "example.com: owner1 # trailing\r\n"
         "axexample.com: wrong\n"
         "www.other.org:  owner2  \n"
         "a.b: dot\n"
         "aXb: nodot\n");
    EXPECT_EQ(FL::filelookup(f, "example.com"), "owner1") << "after commented entries in the same chunk";
    EXPECT_EQ(FL::filelookup(f, "other.org"), "owner2");
    EXPECT_EQ(FL::filelookup(f, "www.example.com"), "owner1");
    EXPECT_EQ(FL::filelookup(f, "aXb"), "nodot");
    EXPECT_EQ(FL::filelookup(f, "a.b"), "dot") << "'.' is not a pattern";
    EXPECT_FALSE(FL::filelookup(f, "a*b"));
    EXPECT_FALSE(FL::filelookup(f, "missing.com"));
    EXPECT_FALSE(FL::filelookup(dir / "nofile", "x"));
    // A key with a line end could never match a single line, so it is refused as a bad parameter,
    // as is an empty key.
    EXPECT_THROW(FL::filelookup(f, "a\nb"), X::InvalidParameter);
    EXPECT_THROW(FL::filelookup(f, ""), X::InvalidParameter);
    spit(dir / "only_comment", "#gone.com: x\n");
    EXPECT_FALSE(FL::filelookup(dir / "only_comment", "gone.com"));
}

TEST(ScopeGuards, ChdirAndUmask) {
    TempDir dir;
    char before[PATH_MAX];
    ASSERT_TRUE(::getcwd(before, sizeof before));
    {
        Orvane::Chdir in(dir.path());
        char now[PATH_MAX];
        ASSERT_TRUE(::getcwd(now, sizeof now));
        // getcwd returns the path with links resolved, so the temporary directory has to be
        // resolved before the comparison.
        EXPECT_EQ(std::filesystem::path(now), std::filesystem::canonical(dir.path()));
    }
    char after[PATH_MAX];
    ASSERT_TRUE(::getcwd(after, sizeof after));
    EXPECT_STREQ(before, after);
    EXPECT_THROW(Orvane::Chdir(dir / "missing"), X::IO::ChdirError);
    EXPECT_THROW(Orvane::Chdir(""), X::MissingParameter);

    // Remembers the mask the process came with; the last line of the test restores it.
    const mode_t outer = ::umask(022);
    {
        Orvane::Umask u(077);
        EXPECT_EQ(::umask(077), 077u);
        ::umask(0);  // changed meanwhile: restored anyway, with a warning
    }
    // Returning 022 proves that the guard put back the mask from before its scope, not the 0 set
    // inside it.
    EXPECT_EQ(::umask(outer), 022u);
}

TEST(Buffer, MoveBytes) {
    std::string src = "abcdef", dst = "0123456789";
    // Takes 3 bytes from the front of src, writes them over dst at offset 2 and returns the bytes
    // they replaced: "abc" goes in and "234" comes out.
    EXPECT_EQ(Orvane::Buffer::move_bytes_from_buffer_ref_to_buffer_ref(src, dst, 3, 2), "234");
    EXPECT_EQ(src, "def");
    EXPECT_EQ(dst, "01abc56789");
    // Only 3 of the 10 requested bytes are left in src, so 3 are moved. At offset 9 they replace
    // the single "9", and dst grows from 10 to 12 bytes.
    EXPECT_EQ(Orvane::Buffer::move_bytes_from_buffer_ref_to_buffer_ref(src, dst, 10, 9), "9");
    EXPECT_EQ(src, "");
    EXPECT_EQ(dst, "01abc5678def");
    // An offset beyond the end of dst is an error; the gap is not filled.
    EXPECT_THROW(Orvane::Buffer::move_bytes_from_buffer_ref_to_buffer_ref(src, dst, 1, 99), X::InvalidParameter);
}

TEST(LazyJSONWrite, PathsAndDescriptors) {
    TempDir dir;
    namespace L = Orvane::FileUtils::Write::JSON::Lazy;
    EXPECT_TRUE(L::write_file_pretty(dir / "p.json", {{"a", 1}}, 0640));
    // The pretty form indents by three spaces, puts a space on both sides of the colon and ends
    // with a line end.
    EXPECT_EQ(slurp(dir / "p.json"), "{\n   \"a\" : 1\n}\n");
    EXPECT_EQ(mode_of(dir / "p.json"), 0640u);
    // The old content is longer than the new, so the write through the descriptor must also
    // shorten the file.
    spit(dir / "d.json", "a much longer old content");
    const int fd = ::open((dir / "d.json").c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_TRUE(L::write_file(fd, {1, 2}));
    ::close(fd);
    EXPECT_EQ(slurp(dir / "d.json"), "[1,2]");
    EXPECT_EQ(mode_of(dir / "d.json"), 0600u);
}
