/*
 * Exercises SafeFile's two-layer locking: a ".lock" file beside the target that names its owner's
 * pid, and a flock on the opened descriptor. Contention is real, with forked children holding or
 * awaiting locks while the parent watches, and pipes telling each side when to go on. A child
 * reports through its exit code, where a distinct number marks the step that failed. The fixture
 * gives every test its own directory and puts the process-wide lock settings back afterwards.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Orvane/Exception.hpp"
#include "Orvane/Hash.hpp"
#include "Orvane/ProcessTitle.hpp"
#include "Orvane/SafeFile.hpp"
#include "tests/support/TempDir.hpp"

using orvane_test::slurp;
using orvane_test::spit;
using orvane_test::TempDir;
using Orvane::FileUtils::Fd;
namespace S = Orvane::SafeFile;
namespace X = Orvane::Exception;

namespace {

// Runs `body` in a forked child; returns its exit code (or 100 + signal).
pid_t start_child(const std::function<int()>& body) {
    // The parent returns at once and must reap the child with wait_child(). The child leaves
    // through _exit(), so destructors of objects copied from the parent's stack do not run in it,
    // nor do exit handlers.
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 99;
        try {
            code = body();
        } catch (...) {
            // Keeps an exception from unwinding into the parent's test code, which the child would
            // otherwise go on running.
            code = 98;
        }
        ::_exit(code);
    }
    return pid;
}

// A child that returned 3 gives 3, one ended by SIGKILL (9) gives 109, and -1 means that waitpid()
// itself failed.
int wait_child(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// The pid of a process that has ended.
pid_t dead_pid() {
    const pid_t pid = start_child([] { return 0; });
    // Reaping matters here: until it is waited for, an ended child remains as a zombie and its pid
    // still looks alive to a signal-0 probe.
    wait_child(pid);
    return pid;
}

void plant_lock(const std::string& lock_path, const std::string& content) { spit(lock_path, content); }

// Keeps lock settings of a test from leaking into the next one.
class SafeFileTest : public ::testing::Test {
protected:
    void TearDown() override {
        S::LOCK_WAIT_TIME.reset();
        S::MAX_FLOCK_WAIT = 60;
        S::_SKIP_DOTLOCK_WHEN_NO_PERMS = false;
    }
    TempDir dir;
};

// Measured on the steady clock, so a change of the system time during a test cannot distort the
// result.
double seconds(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

TEST(LockFileName, LongNamesAreHashedOnlyByTheirLastComponent) {
    const std::string dir = "/d/";
    // A 225-character lock name: unchanged.
    const std::string p225 = dir + std::string(225 - 3 - 5, 'a');
    EXPECT_EQ(S::lock_file_name(p225), p225 + ".lock");
    EXPECT_EQ(S::lock_file_name(p225).size(), 225u);
    // Longer names are kept while their last component fits.
    const std::string deep = "/" + std::string(200, 'd') + "/" + std::string(220, 'f');
    EXPECT_EQ(S::lock_file_name(deep), deep + ".lock");
    // A last component of 226 characters is hashed, in the same directory.
    const std::string comp(221, 'x');
    EXPECT_EQ(S::lock_file_name(dir + comp), dir + Orvane::Hash::get_fastest_hash(comp) + ".lock");
    EXPECT_EQ(S::lock_file_name(comp), Orvane::Hash::get_fastest_hash(comp) + ".lock");
    EXPECT_EQ(Orvane::Hash::get_fastest_hash("abc").size(), 32u);
}

TEST_F(SafeFileTest, WaitTimeFollowsTheFileSize) {
    struct Row {
        off_t size;
        double want;
    };
    // The rows fit one second per 10,000 bytes, held between 196 and 400: 3,000,000 bytes give
    // 300, 5,000,000 would give 500 but stop at 400, and 10 bytes get the minimum.
    for (const Row& r : {Row{5000000, 400}, Row{3000000, 300}, Row{10, 196}}) {
        const std::string f = dir / ("f" + std::to_string(r.size));
        spit(f, "");
        // Sets the size without writing any data, so the large rows cost next to nothing.
        ASSERT_EQ(::truncate(f.c_str(), r.size), 0);
        EXPECT_EQ(S::dotlock_wait_time(f), r.want) << r.size;
    }
    EXPECT_EQ(S::dotlock_wait_time(dir / "missing"), 196);
    // An explicit setting takes precedence over anything derived from the file.
    S::LOCK_WAIT_TIME = 7;
    EXPECT_EQ(S::dotlock_wait_time(dir / "missing"), 7);
}

TEST_F(SafeFileTest, OpenLockCloseRoundTrip) {
    const std::string f = dir / "data";
    Fd fh;
    // The counter belongs to the whole process, so the test compares against its starting value
    // instead of assuming zero.
    const int before = S::open_lock_count();
    auto lock = S::safesysopen(fh, f, O_RDWR | O_CREAT, 0640);
    ASSERT_TRUE(lock);
    EXPECT_TRUE(fh);
    EXPECT_EQ(orvane_test::mode_of(f), 0640u);
    EXPECT_TRUE(::fcntl(fh.get(), F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(S::open_lock_count(), before + 1);
    EXPECT_TRUE(S::is_locked(f));
    const std::string content = slurp(f + ".lock");
    EXPECT_EQ(content.substr(0, content.find('\n')), std::to_string(::getpid()));
    // Only the lock file itself is left beside the file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    // One call does all of it: the descriptor is closed, the lock file removed and the count taken
    // back down.
    EXPECT_TRUE(S::safeclose(fh, &*lock));
    EXPECT_FALSE(fh);
    EXPECT_FALSE(std::filesystem::exists(f + ".lock"));
    EXPECT_FALSE(S::is_locked(f));
    EXPECT_EQ(S::open_lock_count(), before);

    // A missing file that is not created: nothing, and no lock left.
    EXPECT_FALSE(S::safesysopen_no_warn_on_fail(fh, dir / "absent", O_RDONLY));
    // The lock file is removed after the open fails, and that cleanup must not overwrite the errno
    // of the open.
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(std::filesystem::exists(dir / "absent.lock"));
    // O_NOFOLLOW is kept: a link is not opened.
    ASSERT_EQ(::symlink(f.c_str(), (dir / "link").c_str()), 0);
    EXPECT_FALSE(S::safesysopen_no_warn_on_fail(fh, dir / "link", O_RDONLY | O_NOFOLLOW));
    EXPECT_EQ(errno, ELOOP);
    // Refused modes and paths.
    EXPECT_FALSE(S::safeopen(fh, "<<", f));
    // The explicit length keeps the NUL inside the string; built from the literal alone it would
    // be just "a".
    EXPECT_FALSE(S::safeopen(fh, "<", std::string("a\0b", 3)));
    EXPECT_FALSE(S::safeopen(fh, "<", ""));

    auto rl = S::safeopen(fh, ">>", f);
    ASSERT_TRUE(rl);
    ASSERT_EQ(::write(fh.get(), "x", 1), 1);
    const int number = fh.get();
    // The lock taken for ">>" stays in force while the descriptor changes to reading. The file is
    // opened afresh, so the read starts at the "x" just written and not at the append position.
    EXPECT_TRUE(S::safereopen(fh, "<", f));
    EXPECT_EQ(fh.get(), number) << "the descriptor number is kept";
    char c = 0;
    EXPECT_EQ(::read(fh.get(), &c, 1), 1);
    EXPECT_EQ(c, 'x');
    EXPECT_TRUE(S::safeclose(fh, &*rl));
    Fd closed;
    EXPECT_THROW(S::safereopen(closed, "<", f), X::InvalidParameter);
}

TEST_F(SafeFileTest, OwnPidGivesTheDoubleLockAnswerAtOnce) {
    const std::string f = dir / "f";
    auto lock = S::safelock(f);
    ASSERT_TRUE(lock);
    const auto t = std::chrono::steady_clock::now();
    // Cleared first, so that an EDEADLK left by an earlier call cannot satisfy the check. The lock
    // file already names this very process, and waiting for itself could never succeed.
    errno = 0;
    EXPECT_FALSE(S::safelock(f));
    EXPECT_EQ(errno, EDEADLK);
    EXPECT_LT(seconds(t), 30.0) << "no waiting for the 196-second dot-lock wait";
    EXPECT_TRUE(S::safeunlock(*lock));
    EXPECT_TRUE(S::safeunlock(*lock)) << "a released lock releases again quietly";
}

TEST_F(SafeFileTest, StaleLocksAreTakenOver) {
    const std::string f = dir / "f";
    struct Row {
        const char* what;
        std::function<void(const std::string&)> plant;
    };
    // None of these names a live owner: one pid has ended, two files give no usable pid, and the
    // last is not a regular file. All of them must be replaced by a lock with this process's pid.
    const Row rows[] = {
        {"dead owner", [](const std::string& l) { plant_lock(l, std::to_string(dead_pid()) + "\nold\n"); }},
        {"empty file", [](const std::string& l) { plant_lock(l, ""); }},
        {"pid 0", [](const std::string& l) { plant_lock(l, "0\nx\n"); }},
        // A planted FIFO must not hang the reader.
        {"fifo", [](const std::string& l) { ASSERT_EQ(::mkfifo(l.c_str(), 0600), 0); }},
    };
    for (const auto& r : rows) {
        const std::string lp = S::lock_file_name(f);
        r.plant(lp);
        const auto t = std::chrono::steady_clock::now();
        auto lock = S::safelock(f);
        ASSERT_TRUE(lock) << r.what;
        EXPECT_LT(seconds(t), 30.0) << r.what << ": taken in the first pass, not after the wait time";
        const std::string content = slurp(lp);
        EXPECT_EQ(content.substr(0, content.find('\n')), std::to_string(::getpid())) << r.what;
        EXPECT_TRUE(S::safeunlock(*lock)) << r.what;
        // The rows share one lock path, so it has to be gone before the next row plants its own;
        // mkfifo() would fail on an existing file.
        EXPECT_FALSE(std::filesystem::exists(lp)) << r.what;
    }
}

TEST_F(SafeFileTest, APlantedLinkIsNeitherReadNorFollowed) {
    const std::string f = dir / "f";
    spit(dir / "secret", "TOP-SECRET-CONTENT\n");
    ASSERT_EQ(::symlink((dir / "secret").c_str(), S::lock_file_name(f).c_str()), 0);
    // Caps the wait for the lock at one second instead of the 196 that a missing file would get.
    S::LOCK_WAIT_TIME = 1;
    auto lock = S::safelock(f);
    ASSERT_TRUE(lock);
    EXPECT_EQ(slurp(dir / "secret"), "TOP-SECRET-CONTENT\n");
    struct stat st {};
    // lstat() looks at the lock path itself. stat() would follow a remaining link to the regular
    // file behind it and pass for the wrong reason.
    ASSERT_EQ(::lstat(S::lock_file_name(f).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link itself was replaced";
    EXPECT_TRUE(S::safeunlock(*lock));
}

TEST_F(SafeFileTest, ALiveOwnerHoldingTheFileMakesWaitersTimeOut) {
    const std::string f = dir / "f";
    // The owner writes to ready once it holds the lock and then blocks on done, so the parent
    // decides when the lock is released.
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t owner = start_child([&] {
        Fd fh;
        auto lock = S::safeopen(fh, "+>", f);
        if (!lock) return 1;
        ::write(ready[1], "r", 1);
        char c;
        ::read(done[0], &c, 1);
        return S::safeclose(fh, &*lock) ? 0 : 2;
    });
    char c;
    // Blocks until the lock is really held; without it, safelock() below could get there first and
    // succeed.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    S::LOCK_WAIT_TIME = 1;
    EXPECT_TRUE(S::is_locked(f));
    // The pid in the lock file is alive, so running out of time must end in an exception and not
    // in a takeover.
    EXPECT_THROW(S::safelock(f), X::LockTimeout);
    ASSERT_EQ(::write(done[1], "d", 1), 1);
    EXPECT_EQ(wait_child(owner), 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

namespace {

// This process's command line, without the NUL bytes that end it.
std::string cmdline_of(pid_t pid) {
    // The kernel separates arguments by NUL as well, and a shorter title can leave more of them at
    // the end. Only the trailing ones are cut; those between arguments stay.
    std::string text = slurp("/proc/" + std::to_string(pid) + "/cmdline");
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// Takes over the argument area the way main() would, from the strings the
// kernel laid out (program_invocation_name is argv[0]).
void init_title_from_the_command_line() {
    const std::string cmdline = slurp("/proc/self/cmdline");
    std::vector<char*> argv;
    char* p = ::program_invocation_name;
    // The size of the command line tells where to stop, while p walks the same strings in place.
    // For "a\0b\0", at takes the values 0 and 2 and ends at 4, giving two pointers. Each argument
    // must end in NUL, since npos + 1 would wrap to 0.
    for (std::size_t at = 0; at < cmdline.size(); at = cmdline.find('\0', at) + 1) {
        argv.push_back(p);
        p += std::strlen(p) + 1;
    }
    argv.push_back(nullptr);
    // The closing null pointer belongs to argv but is not counted in argc.
    Orvane::ProcessTitle::init(static_cast<int>(argv.size() - 1), argv.data());
}

}  // namespace

TEST_F(SafeFileTest, AWaiterSaysSoInItsProcessTitle) {
    // Before init() there is no argument area to write to, so set() reports false and the command
    // line stays as it was.
    EXPECT_FALSE(Orvane::ProcessTitle::set("not initialised"));
    EXPECT_NE(cmdline_of(::getpid()).substr(0, 15), "not initialised");

    const std::string f = dir / "f";
    auto held = S::safelock(f);
    ASSERT_TRUE(held);
    const pid_t waiter = start_child([&] {
        // Done in the child, so the test runner's own command line is never overwritten.
        init_title_from_the_command_line();
        if (!Orvane::ProcessTitle::set("orvane-title-test")) return 2;
        if (cmdline_of(::getpid()) != "orvane-title-test") return 3;
        auto lock = S::safelock(f);
        if (!lock) return 4;
        S::safeunlock(*lock);
        // Once the lock is obtained, the waiting note must be gone and the earlier title back.
        return cmdline_of(::getpid()) == "orvane-title-test" ? 0 : 5;
    });
    std::string seen;
    const auto start = std::chrono::steady_clock::now();
    // Polls every 10 ms for up to 10 seconds, because the child needs some time to start and find
    // the lock taken. The lock is released only afterwards, so the waiting state cannot slip by
    // unseen.
    while (seconds(start) < 10 && seen.find("waiting") == std::string::npos) {
        seen = cmdline_of(waiter);
        ::usleep(10000);
    }
    EXPECT_EQ(seen.rfind("orvane-title-test - waiting for a lock", 0), 0u) << seen;
    EXPECT_EQ(seen.find(f), std::string::npos) << "the path is named only when verbose";
    S::safeunlock(*held);
    EXPECT_EQ(wait_child(waiter), 0);
}

TEST_F(SafeFileTest, FlockTimeoutReleasesTheDotLock) {
    const std::string f = dir / "f";
    spit(f, "x");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = start_child([&] {
        // The child takes only the flock and no dot-lock. The parent therefore gets its dot-lock
        // at once and then waits in the second stage, which is the one under test.
        Fd fd(::open(f.c_str(), O_RDONLY | O_CLOEXEC));
        ::flock(fd.get(), LOCK_EX);
        ::write(ready[1], "r", 1);
        ::sleep(30);
        return 0;
    });
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    S::MAX_FLOCK_WAIT = 0.5;
    Fd fh;
    EXPECT_THROW(S::safeopen(fh, "<", f), X::LockTimeout);
    EXPECT_FALSE(fh);
    // The dot-lock was already held when the flock timed out. If it were left behind, others would
    // be kept out by a lock that nobody uses.
    EXPECT_FALSE(std::filesystem::exists(f + ".lock"));
    ::kill(child, SIGKILL);
    wait_child(child);
}

TEST_F(SafeFileTest, UnlockAfterAForeignTakeOverLeavesTheOtherLock) {
    const std::string f = dir / "f";
    auto lock = S::safelock(f);
    ASSERT_TRUE(lock);
    // Another process took the lock over: a new lock file, another live pid.
    const std::string lp = lock->get_path();
    // Written beside the lock and renamed over it, so the path now leads to a different file, as
    // after a real takeover. Pid 1 always exists, so the new owner counts as alive.
    spit(lp + ".new", "1\ninit\n");
    ASSERT_EQ(::rename((lp + ".new").c_str(), lp.c_str()), 0);
    // Unlocking through the object removes the file only while it is still this object's own;
    // false reports that it was not.
    EXPECT_FALSE(S::safeunlock(*lock));
    EXPECT_EQ(slurp(lp), "1\ninit\n");
    // Destroying the (released) lock leaves it too.
    lock.reset();
    EXPECT_TRUE(std::filesystem::exists(lp));
    EXPECT_TRUE(S::safeunlock(lp)) << "by path: whatever lock file is there";
    EXPECT_FALSE(std::filesystem::exists(lp));
}

TEST_F(SafeFileTest, DroppedLocksAreReleasedButNotByAForkedChild) {
    const std::string f = dir / "f";
    {
        auto lock = S::safelock(f);
        ASSERT_TRUE(lock);
        const pid_t child = start_child([&] {
            // The capture is by reference, but after fork() it refers to the child's copy. The
            // explicit reset() is needed because _exit() would skip the destructor whose behaviour
            // is tested.
            auto copy = std::move(lock);  // dropped in the child: must not unlock
            copy.reset();
            return 0;
        });
        EXPECT_EQ(wait_child(child), 0);
        EXPECT_TRUE(std::filesystem::exists(f + ".lock"));
    }
    EXPECT_FALSE(std::filesystem::exists(f + ".lock"));
}

// Many processes contend for one file: never two inside at once, and a
// stale lock left by a dead owner is taken over by exactly one of them.
TEST_F(SafeFileTest, ForkedProcessesContendingForOneLock) {
    const std::string f = dir / "counter";
    const std::string inside = dir / "inside";
    // Planted before any child starts, so all of them meet the stale lock and race to replace it.
    plant_lock(S::lock_file_name(f), std::to_string(dead_pid()) + "\ncrashed\n");
    constexpr int CHILDREN = 12, ROUNDS = 5;
    std::vector<pid_t> kids;
    for (int k = 0; k < CHILDREN; ++k) {
        kids.push_back(start_child([&] {
            for (int r = 0; r < ROUNDS; ++r) {
                Fd fh;
                auto lock = S::safeopen(fh, "+>>", f);
                if (!lock) return 1;
                // O_EXCL makes the marker a detector: creating it fails if another process is
                // between its own open and unlink, which would mean two holders at once.
                Fd mark(::open(inside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
                if (!mark) return 2;  // someone else is inside
                ::write(fh.get(), "x", 1);
                ::usleep(2000);
                ::unlink(inside.c_str());
                // The marker is unlinked before this release. In the other order, the next holder
                // could still find it and report a false overlap.
                if (!S::safeclose(fh, &*lock)) return 3;
            }
            return 0;
        }));
    }
    for (pid_t k : kids) EXPECT_EQ(wait_child(k), 0);
    // Each round appends one byte, so 12 children with 5 rounds must leave 60; a smaller size
    // means that a write was lost.
    EXPECT_EQ(slurp(f).size(), static_cast<size_t>(CHILDREN * ROUNDS));
    EXPECT_FALSE(std::filesystem::exists(f + ".lock"));
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().rfind(".lck", 0), std::string::npos) << e.path();
}

TEST_F(SafeFileTest, WithoutPermissionTheDotLockIsSkipped) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop to a fixture user";
    // Owned by root with mode 0755, the directory lets the dropped user read the file but not
    // create a lock file beside it.
    ASSERT_EQ(::mkdir((dir / "ro").c_str(), 0755), 0);
    spit(dir / "ro/f", "data");
    ASSERT_EQ(::chmod((dir / "ro/f").c_str(), 0644), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const pid_t child = start_child([&] {
        // The group goes first, because after setuid() the process no longer has the right to
        // change it.
        if (::setgid(4321) != 0 || ::setuid(4321) != 0) return 1;
        Fd fh;
        auto lock = S::safeopen_skip_dotlock_if_not_root(fh, "<", dir / "ro/f");
        // A lock object is still returned, marked as skipped, so callers can close in the usual
        // way; only the flock protects the file.
        if (!lock || !lock->is_skipped()) return 2;
        if (!fh || ::flock(fh.get(), LOCK_EX | LOCK_NB) != 0) return 3;  // shared flock held: upgrade ok alone
        if (std::filesystem::exists(dir / "ro/f.lock")) return 4;
        return S::safeclose(fh, &*lock) ? 0 : 5;
    });
    EXPECT_EQ(wait_child(child), 0);
}
