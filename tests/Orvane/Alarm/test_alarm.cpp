/*
 * Tests a scoped alarm guard that takes over the process's one real-time timer and the SIGALRM
 * handler, then gives both back. The helpers ask the kernel for the timer and the handler, so the
 * checks do not depend on what the guard says about itself.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Orvane/Alarm.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/TimeHiRes.hpp"

using Orvane::Alarm;

namespace {

// Reading does not disturb the timer. The result is 0 when none is pending.
double timer_left() {
    struct itimerval t {};
    ::getitimer(ITIMER_REAL, &t);
    return static_cast<double>(t.it_value.tv_sec) + static_cast<double>(t.it_value.tv_usec) / 1e6;
}

// Written inside a signal handler and read outside it, which is what this type allows.
volatile sig_atomic_t fired = 0;
void on_alarm(int) { fired = fired + 1; }
void other_handler(int) {}

void (*current_handler())(int) {
    // With no new action given, sigaction only reports the current one.
    struct sigaction sa {};
    ::sigaction(SIGALRM, nullptr, &sa);
    return sa.sa_handler;
}

class AlarmTest : public ::testing::Test {
protected:
    void SetUp() override {
        struct sigaction sa {};
        // A known handler is in place before each test, so giving back the previous one can be
        // checked. TearDown cancels the timer first, because a late SIGALRM under the default
        // action would end the process.
        sa.sa_handler = other_handler;
        ::sigaction(SIGALRM, &sa, &saved_);
        fired = 0;
    }
    void TearDown() override {
        ::alarm(0);
        ::sigaction(SIGALRM, &saved_, nullptr);
    }
    struct sigaction saved_ {};
};

}  // namespace

TEST(AlarmRestore, Arithmetic) {
    struct Row {
        double left, elapsed;
        unsigned restored;
    };
    // The result is what was left minus the time used, without its fraction: 2.5 - 1 gives 1. An
    // alarm that is already overdue gets 1 and not 0, since alarm(0) would cancel it, while 0 left
    // means there was none and stays 0.
    const Row rows[] = {
        {100, 30, 70}, {100, 0, 100}, {100, 99, 1}, {100, 100, 1}, {100, 250, 1},
        {0, 0, 0},     {0, 30, 0},    {2.5, 1, 1},  {1, 0, 1},
    };
    for (const auto& r : rows)
        EXPECT_EQ(Alarm::restore_seconds(r.left, r.elapsed), r.restored) << r.left << " - " << r.elapsed;
}

TEST_F(AlarmTest, ScopeGetsItsAlarmAndGivesThePreviousOneBack) {
    ::alarm(100);
    {
        Alarm guard(30, on_alarm);
        EXPECT_NEAR(timer_left(), 30, 0.5);
        EXPECT_EQ(current_handler(), on_alarm);
        EXPECT_EQ(guard.get_length(), 30);
        EXPECT_NEAR(guard.get_remaining(), 30, 1);
        // Setting a new length returns the time left on the old one.
        EXPECT_NEAR(guard.set(0.75), 30, 0.5);  // what was left of its own alarm
        EXPECT_EQ(guard.get_length(), 0.75);
        EXPECT_NEAR(timer_left(), 0.75, 0.05);
    }
    EXPECT_NEAR(timer_left(), 100, 1.01);
    EXPECT_GE(timer_left(), 98);
    EXPECT_EQ(current_handler(), other_handler);
}

TEST_F(AlarmTest, FractionalAlarmFiresAndNoPreviousAlarmStaysCleared) {
    {
        Alarm guard(0.05, on_alarm);
        Orvane::TimeHiRes::sleep(2);  // cut short by the alarm
        EXPECT_EQ(fired, 1);
    }
    EXPECT_EQ(timer_left(), 0);
    {
        Alarm guard(5);  // no handler: the handling stays as it was
        EXPECT_EQ(current_handler(), other_handler);
    }
    EXPECT_EQ(timer_left(), 0);
    EXPECT_THROW(Alarm(-1), Orvane::Exception::InvalidParameter);
    EXPECT_EQ(current_handler(), other_handler);
}

TEST_F(AlarmTest, DoesNothingInAForkedChild) {
    ::alarm(100);
    // Held by pointer so that parent and child can each end their copy at a chosen moment.
    auto guard = std::make_unique<Alarm>(30, on_alarm);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit status, since a failed check there would not reach the
    // parent. It also expects on_alarm to remain, so the guard restores neither timer nor handler.
    if (child == 0) {
        // A child starts without timers; the inherited guard must not give it
        // the parent's pending alarm.
        guard.reset();
        ::_exit(timer_left() == 0 && current_handler() == on_alarm ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    guard.reset();
    EXPECT_GE(timer_left(), 98);
}
