/*
 * Runs code in forked children and checks what the parent gets back: values, exceptions, signals,
 * exit codes and session state. ForkSync waits for its child and rebuilds the outcome in the
 * parent, while ForkAsync returns a pid that the test must wait for itself. Failures fall into two
 * kinds, an exception passed back by the child and a result that could not be retrieved, and the
 * tests check that they stay distinct. The quiet flag, the record limit and the last child status
 * are static and shared between tests.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <gtest/gtest.h>

#include "Orvane/Exception.hpp"
#include "Orvane/ForkAsync.hpp"
#include "Orvane/ForkSync.hpp"
#include "Orvane/Sys/Setsid/Fast.hpp"
#include "Orvane/UntrustedException.hpp"

namespace {

using Orvane::ForkSync;
using json = nlohmann::json;

// Holds the flag for the length of a scope. The destructor sets false and not the earlier value,
// so two of these should not be nested.
struct Quiet {
    Quiet() { Orvane::ForkAsync::no_warn = true; }
    ~Quiet() { Orvane::ForkAsync::no_warn = false; }
};

TEST(ForkSync, ThreeValuesComeBackWholeOrAsTheLast) {
    auto code = [] { return ForkSync::Values{1, "two", json{{"three", 3}}}; };
    ForkSync run(code);
    EXPECT_FALSE(run.had_error());
    EXPECT_EQ(run.CHILD_ERROR(), 0);
    EXPECT_GT(run.pid(), 0);
    ASSERT_TRUE(run.returned());
    EXPECT_EQ(*run.returned(), json::array({1, "two", {{"three", 3}}}));

    // The same code run in two ways: the list form keeps all three values, the other form keeps
    // the last.
    auto all = ForkSync::do_in_child_list(code);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 3u);
    auto last = ForkSync::do_in_child(code);
    ASSERT_TRUE(last);
    EXPECT_EQ(*last, (json{{"three", 3}}));
}

TEST(ForkSync, AnEmptyListIsASuccess) {
    auto values = ForkSync::do_in_child_list([] { return ForkSync::Values{}; });
    ASSERT_TRUE(values);
    EXPECT_TRUE(values->empty());
    auto one = ForkSync::do_in_child([] { return ForkSync::Values{}; });
    // The optional is filled with a JSON null: the child succeeded and had nothing to return. An
    // empty optional is kept for failures.
    ASSERT_TRUE(one);
    EXPECT_TRUE(one->is_null());
}

TEST(ForkSync, AnExceptionObjectComesBackWithItsClassIdAndSystemError) {
    Quiet quiet;
    ForkSync run = ForkSync::new_quiet([] () -> ForkSync::Values {
        Orvane::Exception::IO::FileOpenError e({{"path", "/nowhere"}, {"error", ENOENT}, {"mode", "<"}});
        // A fixed id, so that the comparison after the trip through the child process has a known
        // value.
        e.set_id("childid1");
        throw e;
    });
    EXPECT_TRUE(run.had_error());
    EXPECT_NE(run.CHILD_ERROR(), 0);
    EXPECT_FALSE(run.returned());
    // Stays empty because the child's report arrived intact; the failure is in the child's code,
    // not in the transfer.
    EXPECT_EQ(run.retrieve_error(), "");
    ASSERT_TRUE(run.exception().is_string());
    EXPECT_NE(run.exception().get<std::string>().find("/nowhere"), std::string::npos);
    ASSERT_TRUE(run.structured_exception());
    const auto& e = *run.structured_exception();
    EXPECT_TRUE(e.isa("IO::FileOpenError"));
    EXPECT_EQ(e.id(), "childid1");
    EXPECT_EQ(e.get("error"), ENOENT);
    EXPECT_EQ(e.get("path"), "/nowhere");
    // The text and the rebuilt object must agree, id included, whichever of them a caller logs.
    EXPECT_EQ(e.to_string(), run.exception().get<std::string>());
    // It is the family's own class again, so it can be caught by type.
    EXPECT_THROW(e.rethrow(), Orvane::Exception::IO::FileOpenError);
    // The map form carries the error number as well, here the same ENOENT the exception was made
    // with.
    EXPECT_EQ(run.structured_exception_data()["metadata_errno"], ENOENT);

    EXPECT_FALSE(ForkSync::do_in_child([]() -> ForkSync::Values { throw std::runtime_error("plain"); }));
    // do_in_child returns no object to ask, so the status of the failed child is left in this
    // static member.
    EXPECT_NE(ForkSync::last_child_status, 0);
}

TEST(ForkSync, PlainTextsAndThrownMapsAreKeptAsTheyCame) {
    Quiet quiet;
    ForkSync text([]() -> ForkSync::Values { throw std::runtime_error("it broke"); });
    EXPECT_EQ(text.exception(), "it broke");
    EXPECT_EQ(text.full_exception_text(), "it broke");
    EXPECT_FALSE(text.structured_exception());

    // A thrown JSON value is passed on as data. It has no text form, so full_exception_text() is
    // null rather than empty.
    ForkSync map([]() -> ForkSync::Values { throw json{{"reason", "bad"}}; });
    EXPECT_EQ(map.exception(), (json{{"reason", "bad"}}));
    EXPECT_EQ(map.structured_exception_data(), (json{{"reason", "bad"}}));
    EXPECT_TRUE(map.full_exception_text().is_null());
    EXPECT_TRUE(map.had_error());
}

TEST(ForkSync, AChildKilledByASignalGivesNothing) {
    // SIGKILL cannot be caught, so the child dies before it can report anything; the return
    // statement is never reached.
    ForkSync run([]() -> ForkSync::Values {
        ::raise(SIGKILL);
        return {1};
    });
    // CHILD_ERROR() is the raw wait status and not an exit code, which is why the wait macros
    // apply to it.
    EXPECT_TRUE(WIFSIGNALED(run.CHILD_ERROR()));
    EXPECT_EQ(run.signal_name(), "KILL");
    // Unlike a thrown exception, a missing report counts as a retrieval error.
    EXPECT_NE(run.retrieve_error(), "");
    EXPECT_TRUE(run.had_error());
    EXPECT_FALSE(ForkSync::do_in_child([]() -> ForkSync::Values {
        ::raise(SIGKILL);
        return {1};
    }));
    EXPECT_TRUE(WIFSIGNALED(ForkSync::last_child_status));
}

TEST(ForkSync, ARecordOverTheLimitIsARetrieveError) {
    const std::size_t keep = ForkSync::record_limit;
    // The limit is static, so it is lowered for this one run and put back straight after, before
    // any check. The 100000-character string is far above 4096.
    ForkSync::record_limit = 4096;
    ForkSync run([] { return ForkSync::Values{std::string(100000, 'x')}; });
    ForkSync::record_limit = keep;
    EXPECT_NE(run.retrieve_error().find("larger"), std::string::npos) << run.retrieve_error();
    EXPECT_FALSE(run.returned());
    // The child itself did nothing wrong, yet the run counts as failed because its values were
    // lost.
    EXPECT_TRUE(run.had_error());
}

TEST(ForkSync, TheParentCallbackRunsWhileTheChildWorks) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    bool called = false;
    // The child blocks in read until the callback writes. If the callback ran only after waiting
    // for the child, both sides would wait for each other forever.
    ForkSync run = ForkSync::new_with_parent_callback(
        [&] {
            called = true;
            ASSERT_EQ(::write(fds[1], "go", 2), 2);
        },
        [&] {
            // The pipe was made before the fork, so the child has inherited both ends.
            char buf[2];
            // The child waits for the parent's go.
            if (::read(fds[0], buf, 2) != 2) return ForkSync::Values{false};
            return ForkSync::Values{true};
        });
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_TRUE(called);
    ASSERT_TRUE(run.returned());
    EXPECT_EQ((*run.returned())[0], true);
}

TEST(ForkAsync, AFailingChildExitsWithItsErrnoOrTheDefault) {
    Quiet quiet;
    // do_in_child_quiet gives back just the pid, so the status has to be collected here, which
    // also keeps the child from staying a zombie.
    auto status_of = [](const Orvane::ForkAsync::Code& code) {
        const pid_t pid = Orvane::ForkAsync::do_in_child_quiet(code);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    };
    EXPECT_EQ(status_of([] {}), 0);
    EXPECT_EQ(WEXITSTATUS(status_of([] {
                  // The errno in force when the exception leaves the code becomes the exit code.
                  errno = EACCES;
                  throw std::runtime_error("denied");
              })),
              EACCES);
    EXPECT_EQ(WEXITSTATUS(status_of([] {
                  // Exiting with 0 would look like success, so a zero errno is replaced by the
                  // default code.
                  errno = 0;
                  throw std::runtime_error("no errno");
              })),
              Orvane::ForkAsync::DEFAULT_EXIT_CODE);
}

TEST(FastSetsid, TheChildLeadsANewSessionWithoutATerminal) {
    // The session is changed in a child so that the test process keeps its own. The child compares
    // its session and group ids with its pid, since the parent could not see them after it has
    // exited.
    auto r = ForkSync::do_in_child_list([] {
        const int gave_up = Orvane::Sys::Setsid::Fast::fast_setsid();
        return ForkSync::Values{gave_up, ::getsid(0) == ::getpid(), ::getpgrp() == ::getpid()};
    });
    ASSERT_TRUE(r);
    EXPECT_TRUE((*r)[1].get<bool>());
    EXPECT_TRUE((*r)[2].get<bool>());
}

TEST(UntrustedException, ABadClassNameBecomesTheRootClass) {
    // The class name contains characters no class name can have and falls back to the root class.
    // "(EID abc)" at the start of the text becomes the id, the scalar k is kept, and the nested
    // list is dropped.
    auto e = Orvane::UntrustedException::create("Evil/../Name", "(EID abc) text", "", json{{"k", 1}, {"deep", {1}}});
    EXPECT_EQ(e->class_name(), "Orvane::Exception");
    EXPECT_EQ(e->id(), "abc");
    EXPECT_EQ(e->to_string_no_id(), "text");
    EXPECT_EQ(e->get("k"), 1);
    EXPECT_FALSE(e->has("deep"));
    // A map that names no class cannot be turned into an exception object.
    EXPECT_EQ(Orvane::UntrustedException::from_map(json{{"no", "class"}}), nullptr);
}

}  // namespace
