/*
 * Tests the mapping between signal names and numbers, and the Defer object that records signals
 * instead of letting them act. The tests send signals to themselves with raise, which returns only
 * after the handler has run, so the recorded list can be checked at once. Handlings belong to the
 * whole process, so the tests also check that each one is put back when a Defer ends or is told to
 * restore.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Orvane/Exception.hpp"
#include "Orvane/Signal/Defer.hpp"
#include "Orvane/Signal/Names.hpp"

using Orvane::Signal::Defer;
using Strings = std::vector<std::string>;

namespace {

struct sigaction handling(int signo) {
    // With a null new action, sigaction only reports the current handling and changes nothing.
    struct sigaction sa {};
    ::sigaction(signo, nullptr, &sa);
    return sa;
}

}  // namespace

TEST(SignalNames, BothWays) {
    EXPECT_EQ(Orvane::Signal::Names::name_of(SIGTERM), "TERM");
    EXPECT_EQ(Orvane::Signal::Names::name_of(SIGKILL), "KILL");
    // Numbers that stand for no signal give an empty name, whereas unknown names give no number.
    EXPECT_EQ(Orvane::Signal::Names::name_of(0), "");
    EXPECT_EQ(Orvane::Signal::Names::name_of(999), "");
    // Names are accepted with or without the SIG prefix, but name_of returns them without it.
    EXPECT_EQ(Orvane::Signal::Names::number_of("SIGUSR1"), SIGUSR1);
    EXPECT_EQ(Orvane::Signal::Names::number_of("HUP"), SIGHUP);
    EXPECT_EQ(Orvane::Signal::Names::number_of("NOPE"), std::nullopt);
    EXPECT_EQ(Orvane::Signal::Names::number_of(""), std::nullopt);
}

TEST(SignalDefer, RecordsEachArrivalInOrderAndRestoresTheHandlings) {
    auto before_usr1 = handling(SIGUSR1);
    {
        // One name has the prefix and one doesn't; both are recorded in the short form.
        Defer deferral(Defer::Options{{"USR1", "SIGUSR2"}, "a test section"});
        ::raise(SIGUSR1);  // would end the process if it were not deferred
        ::raise(SIGUSR2);
        ::raise(SIGUSR1);
        EXPECT_EQ(deferral.get_deferred(), (Strings{"USR1", "USR2", "USR1"}));
        // A second read gives the same list, so reading doesn't empty it; only reset_deferred
        // does.
        EXPECT_EQ(deferral.get_deferred(), (Strings{"USR1", "USR2", "USR1"}));
        deferral.reset_deferred();
        EXPECT_EQ(deferral.get_deferred(), Strings{});
        ::raise(SIGUSR2);
        EXPECT_EQ(deferral.get_deferred(), Strings{"USR2"});
    }
    // The destructor at the end of the block has put both handlings back.
    EXPECT_EQ(handling(SIGUSR1).sa_handler, before_usr1.sa_handler);
    EXPECT_EQ(handling(SIGUSR2).sa_handler, SIG_DFL);
}

TEST(SignalDefer, RefusalsAndIgnoredSignals) {
    Defer deferral;
    EXPECT_THROW(deferral.defer({"NOSUCHSIGNAL"}), Orvane::Exception::InvalidParameter);
    // The kernel lets no process catch KILL, so it can't be deferred.
    EXPECT_THROW(deferral.defer({"KILL"}), Orvane::Exception::InvalidParameter);
    deferral.defer({"USR1"});
    try {
        // USR1 is already deferred by this object, so deferring it again is refused and the
        // message names it.
        deferral.defer({"HUP", "USR1"});
        ADD_FAILURE();
    } catch (const Orvane::Exception::Generic& e) {
        EXPECT_NE(e.to_string_no_id().find("USR1"), std::string::npos);
    }

    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGWINCH, &ignore, &old);
    // A signal that was being ignored stays ignored instead of being recorded.
    Defer other(Defer::Options{{"WINCH"}, "window"});
    EXPECT_EQ(handling(SIGWINCH).sa_handler, SIG_IGN);
    ::sigaction(SIGWINCH, &old, nullptr);
    // Covers HUP too, although the call that deferred it ended in an exception.
    deferral.restore_original_signal_handlers();
    EXPECT_EQ(handling(SIGUSR1).sa_handler, SIG_DFL);
    EXPECT_EQ(handling(SIGHUP).sa_handler, SIG_DFL);  // deferred in name order, before the refusal
}

TEST(SignalDefer, NestedDeferralsEachGetTheirOwn) {
    Defer outer(Defer::Options{{"USR1"}, "outer"});
    {
        // The newest deferral takes the signal alone: outer sees nothing until inner's end brings
        // its handler back.
        Defer inner(Defer::Options{{"USR1"}, "inner"});
        ::raise(SIGUSR1);
        EXPECT_EQ(inner.get_deferred(), Strings{"USR1"});
    }
    EXPECT_EQ(outer.get_deferred(), Strings{});
    ::raise(SIGUSR1);
    EXPECT_EQ(outer.get_deferred(), Strings{"USR1"});
}

TEST(SignalDefer, NormallyDeferredSignalsAndAForkedChild) {
    EXPECT_EQ(Defer::NORMALLY_DEFERRED_SIGNALS.size(), 8u);
    // Runs in a child because a TERM or INT that wasn't deferred would end the process; the parent
    // then sees a failed status, not a dead test run.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Empty options select the normally deferred signals, which include TERM and INT.
        Defer deferral(Defer::Options{});
        ::raise(SIGTERM);
        ::raise(SIGINT);
        auto got = deferral.get_deferred();
        ::_exit(got == Strings{"TERM", "INT"} ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
