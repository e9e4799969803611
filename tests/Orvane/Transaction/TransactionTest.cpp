/*
 * Exercises file transactions on real files: opening with a lock, changing the data in memory,
 * saving in place or by replacing the file, and closing. The checks look at what is left on disk,
 * such as content, inode, mode, owner and directory entries, because a forgotten lock or temporary
 * file shows up there. Each test works in its own TempDir. Cases that involve a signal, a resource
 * limit or a second process run in forked children, and the parent judges them by exit status. Raw
 * and JSON transactions, the readers and the lower SafeFile calls are covered in turn.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Access.hpp"
#include "Orvane/SafeFile.hpp"
#include "Orvane/SafeFile/Replace.hpp"
#include "Orvane/Transaction/File/JSON.hpp"
#include "Orvane/Transaction/File/Raw.hpp"
#include "Orvane/Transaction/File/RawReader.hpp"
#include "tests/support/TempDir.hpp"

using nlohmann::json;
using orvane_test::inode_of;
using orvane_test::mode_of;
using orvane_test::slurp;
using orvane_test::spit;
using orvane_test::TempDir;
namespace T = Orvane::Transaction::File;
namespace X = Orvane::Exception;
namespace S = Orvane::SafeFile;

namespace {

// Runs body in a forked child and returns its exit code. A child ended by a signal gives 100 plus
// the signal number, so SIGTERM (15) gives 115; an exception gives 98. The child leaves through
// _exit, so it does not go on running the parent's tests or exit handlers.
int run_child(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 99;
        try {
            code = body();
        } catch (...) {
            code = 98;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    // The directory iterator promises no order, so names are sorted for comparison. Names that
    // start with a dot are listed too, which reveals temporary files.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(RawTransaction, TwentyChildrenIncrementOneCounter) {
    TempDir dir;
    const std::string counter = dir / "counter";
    std::vector<pid_t> kids;
    // The children are started without waiting in between, so they compete for the lock. Each
    // holds it from open to close, which makes read, add and write one step; a lost update would
    // leave the count below 20.
    for (int k = 0; k < 20; ++k) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            int code = 0;
            try {
                // "count=NNNNNNN\n": odd children save in place from offset
                // 6, even ones replace the whole file.
                auto t = T::Raw::open({.path = counter});
                const std::string& text = t->get_data();
                // An empty file means this child came first and starts from 0. Otherwise the
                // number begins after the 6 characters of "count=", and stoi stops at the newline.
                const int n = text.empty() ? 0 : std::stoi(text.substr(6));
                char digits[16];
                std::snprintf(digits, sizeof digits, "%07d", n + 1);
                // The first child has nothing to patch, so it writes the whole text even when its
                // number is odd.
                if (k % 2 && !text.empty()) {
                    // Seven digits replace seven digits, so the newline keeps its place.
                    t->substr(6, 7, digits);
                } else {
                    t->set_data(std::string("count=") + digits + "\n");
                }
                t->save_and_close_or_die();
            } catch (...) {
                code = 1;
            }
            ::_exit(code);
        }
        kids.push_back(pid);
    }
    for (pid_t k : kids) {
        int status = 0;
        ASSERT_EQ(::waitpid(k, &status, 0), k);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(slurp(counter), "count=0000020\n");
    EXPECT_EQ(mode_of(counter), 0600u);
    // The counter is the sole entry: neither locks nor temporary files remain after 20 saves.
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"counter"});
}

TEST(RawTransaction, InPlaceSaveKeepsTheInodeAndADurableSaveReplacesIt) {
    TempDir dir;
    const std::string f = dir / "f";
    spit(f, std::string(50, '.'));
    const ino_t ino = inode_of(f);
    auto t = T::Raw::open({.path = f});
    ASSERT_TRUE(t);
    // substr with a replacement returns the text it replaced.
    EXPECT_EQ(t->substr(40, 2, "XY"), "..");
    EXPECT_EQ(t->substr(10, 5, "ab"), ".....");  // shorter: the file shrinks
    // The lowest changed offset counts, here 10 and not 40, because the shorter text at 10 moves
    // everything behind it.
    EXPECT_EQ(t->get_first_modified_offset(), 10u);
    t->save_or_die();
    EXPECT_EQ(inode_of(f), ino);
    // Five characters became two, so 50 bytes shrink to 47: 10 dots, "ab", 25 dots, "XY" and 8
    // dots. The unchanged inode shows that the file was written in place.
    EXPECT_EQ(slurp(f), std::string(10, '.') + "ab" + std::string(25, '.') + "XY" + std::string(8, '.'));
    // A save resets the mark, so later changes are counted from the new state.
    EXPECT_FALSE(t->get_first_modified_offset());

    t->set_data("whole new text");
    t->save_or_die();
    // set_data replaces the whole content, and the save puts a new file at the path, hence the new
    // inode.
    EXPECT_NE(inode_of(f), ino);
    EXPECT_EQ(slurp(f), "whole new text");
    // The transaction goes on with the new file and its lock.
    t->substr(6, 3, "NEW");
    const ino_t ino2 = inode_of(f);
    t->save_or_die();
    EXPECT_EQ(inode_of(f), ino2);
    EXPECT_EQ(slurp(f), "whole NEW text");
    // The dot-lock outlives both kinds of save and goes away with the close.
    EXPECT_TRUE(std::filesystem::exists(f + ".lock"));
    EXPECT_EQ(t->close_or_die(), 1);
    EXPECT_FALSE(std::filesystem::exists(f + ".lock"));
    EXPECT_EQ(t->get_path(), "");
}

TEST(RawTransaction, SubstrEdges) {
    TempDir dir;
    spit(dir / "f", "hello");
    auto t = T::Raw::open({.path = dir / "f"});
    // An offset equal to the length gives an empty string; one beyond it gives no value at all.
    EXPECT_EQ(t->substr(5), "");
    EXPECT_FALSE(t->substr(6));
    EXPECT_EQ(t->substr(1, 3), "ell");
    EXPECT_EQ(t->substr(3), "lo");
    EXPECT_EQ(t->length(), 5u);
    // Reading parts of the text does not count as a change.
    EXPECT_FALSE(t->get_first_modified_offset());
}

TEST(RawTransaction, OpeningCreatingAndRefusing) {
    TempDir dir;
    // This mask would cut 0640 down to 0600 in a plain open; the transaction still has to produce
    // the exact bits.
    const mode_t old = ::umask(077);
    auto t = T::Raw::open({.path = dir / "new", .permissions = 0640});
    ::umask(old);
    ASSERT_TRUE(t);
    EXPECT_EQ(mode_of(dir / "new"), 0640u);
    EXPECT_EQ(t->get_data(), "");
    t.reset();  // closes and unlocks
    EXPECT_FALSE(std::filesystem::exists(dir / "new.lock"));

    // Flags of 0 lack O_CREAT, so an absent file gives a null pointer instead of an exception and
    // leaves no lock behind. An absent parent directory, tried below, throws.
    EXPECT_FALSE(T::Raw::open({.path = dir / "missing", .sysopen_flags = 0}));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.lock"));
    // 29 is refused and 30 accepted, which pins the lower limit.
    EXPECT_THROW(T::Raw::open({.path = dir / "x", .lock_waittime = 29}), X::InvalidParameter);
    EXPECT_TRUE(T::Raw::open({.path = dir / "x", .lock_waittime = 30}));
    EXPECT_THROW(T::Raw::open({.path = ""}), X::MissingParameter);
    EXPECT_THROW(T::Raw::open({.path = dir / "no/such/dir"}), X::Error);

    // An existing file's bits follow the wanted ones, unless restored.
    spit(dir / "m", "x");
    ASSERT_EQ(::chmod((dir / "m").c_str(), 0644), 0);
    // The result is dropped at once, so the transaction closes without a save; opening alone
    // changes the mode.
    T::Raw::open({.path = dir / "m", .permissions = 0600});
    EXPECT_EQ(mode_of(dir / "m"), 0600u);
    ASSERT_EQ(::chmod((dir / "m").c_str(), 0604), 0);
    {
        auto r = T::Raw::open({.path = dir / "m", .permissions = 0600, .restore_original_permissions = true});
        r->set_data("y");
        r->save_or_die();
    }
    // The save replaced the file, and the original 0604 is still there afterwards instead of the
    // 0600 that was asked for.
    EXPECT_EQ(mode_of(dir / "m"), 0604u);
    EXPECT_EQ(slurp(dir / "m"), "y");
}

TEST(RawTransaction, ALinkOrSpecialFileAtThePathIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "the planted file belongs to another user";
    TempDir dir;
    const std::string victim = dir / "victim";
    spit(victim, "secret");
    ASSERT_EQ(::chmod(victim.c_str(), 0644), 0);
    // The target belongs to another user and is readable by everyone, so a followed link would
    // show up as a changed owner, mode or content.
    ASSERT_EQ(::chown(victim.c_str(), 4242, 4242), 0);
    ASSERT_EQ(::symlink(victim.c_str(), (dir / "f").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "p").c_str(), 0600), 0);
    // The link is tried with the default flags, with flags 0 and with an ownership request, since
    // creating and changing the owner must not reach through it either. The last case is a FIFO.
    const std::vector<T::Options> cases = {
        {.path = dir / "f"},
        {.path = dir / "f", .sysopen_flags = 0},
        {.path = dir / "f", .ownership = std::make_pair(uid_t{0}, gid_t{0})},
        {.path = dir / "p"},
    };
    for (const auto& o : cases) EXPECT_THROW(T::Raw::open(o), X::IO::FileOpenError) << o.path;
    Orvane::FileUtils::Fd fh;
    for (const char* mode : {">", ">>", "+<", "+>"}) EXPECT_FALSE(S::safeopen(fh, mode, dir / "f")) << mode;
    EXPECT_FALSE(S::safeopen(fh, "+<", dir / "p"));
    struct stat st {};
    // stat is called on the target's own path, so this looks at the file the link points to.
    ASSERT_EQ(::stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_uid, 4242u);
    EXPECT_EQ(slurp(victim), "secret");
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"f", "p", "victim"})) << "no lock is left behind";
}

TEST(RawTransaction, DurableSaveTakesOwnershipAndTimes) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    TempDir dir;
    const std::string f = dir / "f";
    auto t = T::Raw::open({.path = f, .ownership = std::make_pair(4321u, 4322u)});
    t->set_data("owned");
    // The time given to the save ends up on the file at the path, together with the owner and
    // group requested at open.
    t->save_or_die({.mtime = 1000000000});
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    EXPECT_EQ(st.st_mtime, 1000000000);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(RawTransaction, AForkedChildLeavesItsParentsTransactionAlone) {
    TempDir dir;
    auto t = T::Raw::open({.path = dir / "f"});
    // The child destroys its copy of the transaction. The lock belongs to the parent, so the
    // child's destructor must leave the lock file in place.
    EXPECT_EQ(run_child([&] {
                  t.reset();
                  return 0;
              }),
              0);
    EXPECT_TRUE(std::filesystem::exists(dir / "f.lock"));
    t->set_data("parent");
    EXPECT_EQ(t->save_and_close_or_die(), 1);
    EXPECT_EQ(slurp(dir / "f"), "parent");
}

TEST(RawTransaction, FailuresOfSaveAndCloseAreBothReported) {
    TempDir dir;
    auto t = T::Raw::open({.path = dir / "f"});
    t->set_data("new");
    std::exception_ptr seen;
    ::unlink((dir / "f.lock").c_str());  // the close cannot release its dot-lock
    try {
        // The validation refuses the data, so the save fails first. do_between then runs with that
        // error before the close is tried, and the close fails because its lock file is gone.
        t->save_and_close_or_die({.validate_cr = [](const std::string&) { return false; },
                                  .do_between = [&](const std::exception_ptr& e) { seen = e; }});
        FAIL() << "no exception";
    } catch (const X::Collection& e) {
        // One error comes from the save and one from the close; neither hides the other.
        EXPECT_EQ(e.get_auxiliary_exceptions().size(), 2u);
        // The / operator binds tighter than +, so the path is joined first and then put between
        // the quotation marks.
        EXPECT_NE(std::string(e.what()).find("“" + dir / "f" + "”"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(seen);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"f"});
    // Opening created the file empty, and the refused data never reached it.
    EXPECT_EQ(slurp(dir / "f"), "");

    auto u = T::Raw::open({.path = dir / "g"});
    // save reports a failure in its result where save_or_die throws. The transaction can still be
    // closed afterwards.
    auto r = u->save({.validate_cr = [](const std::string&) { return false; }});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_TRUE(u->close().ok);
}

namespace {

// An in-place write that is hit by TERM and then fails.
class TermThenFail : public T::Raw {
public:
    // Has its own open because Raw::open would build a plain Raw, without the _write below.
    static std::unique_ptr<TermThenFail> open(const T::Options& o) {
        return std::unique_ptr<TermThenFail>(new TermThenFail(o));
    }

protected:
    explicit TermThenFail(const T::Options& o) : Raw(o) {}
    // Takes the place of the real write: the signal arrives in the middle of the save, and the
    // exception then makes the save fail.
    void _write(int, std::size_t) override {
        ::kill(::getpid(), SIGTERM);
        throw std::runtime_error("disk full");
    }
};

}  // namespace

TEST(RawTransaction, ATermDeferredDuringAFailedInPlaceSaveIsSentAgain) {
    TempDir dir;
    spit(dir / "f", "0123456789");
    const int code = run_child([&] {
        ::signal(SIGTERM, SIG_DFL);
        auto t = TermThenFail::open({.path = dir / "f"});
        // One character for one keeps the length, so the save goes in place and reaches _write.
        t->substr(5, 1, "x");
        try {
            t->save_or_die();
        } catch (const std::runtime_error&) {
            return 3;  // the TERM was lost
        }
        // Reached when the save reports success in spite of the exception.
        return 4;
    });
    // 100 + 15 = 115 means that the signal ended the child, so neither return value was reached.
    EXPECT_EQ(code, 100 + SIGTERM);
}

TEST(LockedReplace, AFailedRenameOrWriteNeverReportsSuccess) {
    TempDir dir;
    const std::string f = dir / "f";
    spit(f, "old");
    {
        Orvane::FileUtils::Fd fh;
        auto lock = S::safesysopen(fh, f, O_RDWR);
        ASSERT_TRUE(lock);
        // The path turns into a non-empty directory: the rename must fail.
        ASSERT_EQ(::rename(f.c_str(), (dir / "moved").c_str()), 0);
        ASSERT_EQ(::mkdir(f.c_str(), 0700), 0);
        spit(f + "/inside", "x");
        EXPECT_THROW(S::Replace::safe_replace_content(fh.get(), *lock, "new"), X::IO::RenameError);
        // The lock is still held and no temporary file is left from the failed rename.
        EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"f", "f.lock", "moved"}));
        S::safeclose(fh, &*lock);
    }
    std::filesystem::remove_all(f);
    ASSERT_EQ(::rename((dir / "moved").c_str(), f.c_str()), 0);
    // A write cut short by the file-size limit is a failure, old file kept.
    EXPECT_EQ(run_child([&] {
                  // The limit of 100 bytes stops the write of 500. It is set in the child so that
                  // the test process keeps its own limits, and SIGXFSZ is ignored so that the
                  // write returns an error instead of ending the process.
                  struct rlimit lim {100, 100};
                  ::setrlimit(RLIMIT_FSIZE, &lim);
                  ::signal(SIGXFSZ, SIG_IGN);
                  Orvane::FileUtils::Fd fh;
                  auto lock = S::safesysopen(fh, f, O_RDWR);
                  try {
                      S::Replace::safe_replace_content(fh.get(), *lock, std::vector<std::string>{std::string(500, 'z')});
                      return 1;
                  } catch (const X::IO::FileWriteError& e) {
                      // The exception carries the full length that was to be written, 500, not the
                      // part that fitted.
                      return e.get("length") == 500 ? 0 : 2;
                  }
              }),
              0);
    EXPECT_EQ(slurp(f), "old");
    // Returning from the body destroys lock and handle before the child exits, so the lock file is
    // gone as well.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"f"}));
}

TEST(LockedReplace, TemporaryFilesLeftByKilledWritersAreRemoved) {
    TempDir dir;
    spit(dir / "f", "old");
    // Creates a file whose access and modification times both lie age seconds in the past.
    const auto plant = [&](const std::string& name, time_t age) {
        spit(dir / name, "left");
        const struct timespec t[2] = {{::time(nullptr) - age, 0}, {::time(nullptr) - age, 0}};
        ::utimensat(AT_FDCWD, (dir / name).c_str(), t, 0);
    };
    // A leftover is recognized by its name, ".tmp.", ten hex digits, a dot and the exact name of
    // the target, and by its age. Two hours is old enough here, while one minute may still be a
    // running writer. In the fourth name the g is no hex digit.
    plant(".tmp.0123456789.f", 7200);   // removed
    plant(".tmp.abcdefABCD.f", 7200);   // removed
    plant(".tmp.0123456789.f2", 7200);  // another file's
    plant(".tmp.012345678g.f", 7200);   // not a temporary name
    plant("x.tmp.0123456789.f", 7200);
    plant(".tmp.9876543210.f", 60);     // a writer at work
    ASSERT_EQ(::mkdir((dir / ".tmp.5555555555.f").c_str(), 0700), 0);
    auto t = T::Raw::open({.path = dir / "f"});
    t->set_data("new");
    t->save_and_close_or_die();
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{".tmp.0123456789.f2", ".tmp.012345678g.f",
                                                             ".tmp.5555555555.f", ".tmp.9876543210.f", "f",
                                                             "x.tmp.0123456789.f"}));
    EXPECT_EQ(slurp(dir / "f"), "new");
}

TEST(LockedReplace, TemporaryNamesOfLongFileNamesFit) {
    TempDir dir;
    // File names are commonly limited to 255 bytes. With 200 characters there is room for
    // additions; with 250, ".lock" just fits at 255 but a prefix like ".tmp.0123456789." adds 16
    // and does not; with 255 nothing can be added. Lock and temporary names must therefore be
    // shortened.
    for (size_t len : {200u, 250u, 255u}) {
        const std::string f = dir / std::string(len, 'q');
        auto t = T::Raw::open({.path = f});
        ASSERT_TRUE(t) << len;
        t->set_data("v" + std::to_string(len));
        t->save_and_close_or_die();
        EXPECT_EQ(slurp(f), "v" + std::to_string(len));
    }
    EXPECT_EQ(entries(dir.path()).size(), 3u);
}

TEST(JSONTransaction, ReadModifyWrite) {
    TempDir dir;
    const std::string f = dir / "db.json";
    {
        auto t = T::JSON::open({.path = f, .permissions = 0640});
        // A newly created file is empty and reads as JSON null, not as a parse error.
        EXPECT_TRUE(t->get_data().is_null());
        t->set_data(json{{"a", 1}});
        t->save_and_close_or_die();
    }
    EXPECT_EQ(slurp(f), R"({"a":1})");
    EXPECT_EQ(mode_of(f), 0640u);
    {
        auto t = T::JSON::open({.path = f, .permissions = 0640});
        // get_data gives access to the stored value itself, so a change made through it is saved
        // without a call to set_data. The braces make the array [true, null].
        t->get_data()["b"] = {true, nullptr};
        t->save_and_close_or_die();
    }
    EXPECT_EQ(T::JSONReader(f).get_data(), (json{{"a", 1}, {"b", {true, nullptr}}}));
    spit(f, "{broken");
    auto t = T::JSON::open({.path = f});
    // The broken text is found when the data is first asked for; opening the file does not parse
    // it.
    EXPECT_THROW(t->get_data(), X::Generic);
}

TEST(Readers, EmptyMissingAndPlainValues) {
    TempDir dir;
    spit(dir / "empty", "");
    spit(dir / "num", "42");
    spit(dir / "text", "abc");
    EXPECT_TRUE(T::JSONReader(dir / "empty").get_data().is_null());
    // The JSON reader does not tell an absent file from an empty one. The raw reader below does:
    // it gives no value for an absent file.
    EXPECT_TRUE(T::JSONReader(dir / "missing").get_data().is_null());
    EXPECT_EQ(T::JSONReader(dir / "num").get_data(), 42);
    EXPECT_EQ(T::RawReader(dir / "text").get_data(), "abc");
    EXPECT_FALSE(T::RawReader(dir / "missing").get_data());
    // The reader holds no open descriptor once it has been built.
    EXPECT_EQ(T::RawReader(dir / "text").get_fh(), -1);
    EXPECT_THROW(T::RawReader(""), X::MissingParameter);
    EXPECT_FALSE(std::filesystem::exists(dir / "text.lock"));
}

TEST(EnsureModeAndOwner, ChangesOnlyWhatDiffers) {
    TempDir dir;
    spit(dir / "f", "x");
    ASSERT_EQ(::chmod((dir / "f").c_str(), 0644), 0);
    // Read-only access is enough, since changing mode or owner depends on who owns the file and
    // not on how it was opened.
    Orvane::FileUtils::Fd fd(::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    ::fstat(fd.get(), &st);
    // The result tells whether something was changed. Passing the file's present owner and group
    // leaves the mode as the single difference, so the test does not need root.
    EXPECT_FALSE(Orvane::FileUtils::Access::ensure_mode_and_owner(fd.get(), 0644, st.st_uid, st.st_gid));
    EXPECT_TRUE(Orvane::FileUtils::Access::ensure_mode_and_owner(fd.get(), 0600, st.st_uid, st.st_gid));
    EXPECT_EQ(mode_of(dir / "f"), 0600u);
}
