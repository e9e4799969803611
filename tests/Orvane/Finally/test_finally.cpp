/*
 * Checks when a scope guard runs its clean-up functions and when it must stay silent: after a
 * skip, after a move, in a forked child and during the final teardown of a process. Within one
 * process, counters and vectors record what ran. Across processes a pipe does, because memory
 * written by a child is invisible to the parent. The last test depends on a static object whose
 * destructor reports from a child that exits normally.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Orvane/Destruct.hpp"
#include "Orvane/Finally.hpp"

using Orvane::Finally;

TEST(Finally, RunsInOrderAndAThrowingCleanUpDoesNotStopTheOthers) {
    std::vector<int> ran;
    {
        Finally guard({[&] { ran.push_back(1); }, [&] { throw std::runtime_error("first failed"); }});
        guard.add([&] { ran.push_back(3); });
        // 42 is not a std::exception, so the guard must catch any type; an exception escaping its
        // destructor would end the program.
        guard.add({[&] { throw 42; }, [&] { ran.push_back(5); }});
        EXPECT_EQ(guard.pending(), 5u);
    }
    // The second and fourth functions threw, leaving 1, 3 and 5 in the order of adding.
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 5}));
}

TEST(Finally, SkipHandsBackThePendingFunctions) {
    int ran = 0;
    std::vector<Finally::Function> taken;
    {
        Finally guard({[&] { ++ran; }, [&] { ran += 10; }});
        // skip() empties the guard, so leaving the scope runs nothing; the caller now holds the
        // functions and may run them, giving 1 + 10 = 11.
        taken = guard.skip();
        EXPECT_EQ(guard.pending(), 0u);
    }
    EXPECT_EQ(ran, 0);
    ASSERT_EQ(taken.size(), 2u);
    for (auto& fn : taken) fn();
    EXPECT_EQ(ran, 11);
}

TEST(Finally, KeepsErrnoAndMovesOwnership) {
    int ran = 0;
    {
        Finally outer({[&] {
            ++ran;
            errno = EBADF;
        }});
        Finally moved(std::move(outer));
        // Set after the guards are built. The clean-up changes errno to EBADF when inner is
        // destroyed, and the guard must put ENOENT back.
        errno = ENOENT;
        {
            Finally inner(std::move(moved));
        }
        EXPECT_EQ(errno, ENOENT);
        EXPECT_EQ(ran, 1);
    }
    EXPECT_EQ(ran, 1);  // the moved-from guards had nothing left
}

TEST(Finally, DoesNothingInAForkedChild) {
    int fds[2];
    // Non-blocking, because this process keeps the write end open: reading the empty pipe would
    // otherwise wait forever instead of failing with EAGAIN.
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    // Held by pointer so that each process can destroy its copy at a chosen moment with reset().
    auto guard = std::make_unique<Finally>(std::vector<Finally::Function>{[&] {
        [[maybe_unused]] auto n = ::write(fds[1], ::getpid() == 0 ? "?" : "x", 1);
    }});
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Destroys the child's copy of the guard, which was made in the parent and so must not act
        // here.
        guard.reset();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    char c;
    EXPECT_EQ(::read(fds[0], &c, 1), -1);  // the child wrote nothing
    EXPECT_EQ(errno, EAGAIN);
    guard.reset();
    EXPECT_EQ(::read(fds[0], &c, 1), 1);  // the parent ran it
    ::close(fds[0]);
    ::close(fds[1]);
}

namespace {
// Made before main: its destruction belongs to the process's final teardown.
int teardown_pipe = -1;
// Does nothing in the test process, where teardown_pipe stays -1. A child that sets the pipe gets
// one letter for the teardown state, then "ran" if a guard created this late still works.
struct TeardownProbe {
    ~TeardownProbe() {
        if (teardown_pipe < 0) return;
        char c = Orvane::Destruct::in_dangerous_global_destruction() ? 'y' : 'n';
        [[maybe_unused]] auto n = ::write(teardown_pipe, &c, 1);
        Finally late({[] {
            [[maybe_unused]] auto m = ::write(teardown_pipe, "ran", 3);
        }});
    }
} probe;
}  // namespace

TEST(Destruct, TrueOnlyDuringFinalTeardown) {
    EXPECT_FALSE(Orvane::Destruct::in_dangerous_global_destruction());
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        teardown_pipe = fds[1];
        // std::exit runs the destructors of static objects, probe among them; _exit would skip
        // them.
        std::exit(0);
    }
    ::close(fds[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The loop below ends at end of file, which needs the parent's own write end closed and the
    // child gone.
    std::string got;
    char buf[16];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;  // a clean exit
    // "n" would mean teardown was not recognised, and "yran" that the late guard ran its function.
    EXPECT_EQ(got, "y");  // the guard made during teardown did not run its clean-up
}
