/*
 * Checks the logging facade, the masking of stack traces, and the reporting of warnings and
 * uncaught errors. Output is captured by swapping file descriptors, and log text is read back from
 * a temporary log root. Carp::enable changes process-wide handling, so the fixture disables it
 * after each test. The case that ends a process runs in a forked child.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "Orvane/Carp.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Logger.hpp"
#include "tests/Orvane/Logger/Capture.hpp"

using Orvane::Logger;
using orvane_test::CaptureFd;
using orvane_test::LogRoot;
namespace Debug = Orvane::Debug;
namespace Carp = Orvane::Carp;

namespace {

// Counts newline characters, so a last line without one is not included.
std::size_t count_lines(const std::string& text) {
    std::size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

[[noreturn]] void throw_logic_error() { throw std::logic_error("nobody catches this"); }
// No handler above this frame: the failure goes to the terminate handler.
void escape_everything() noexcept { throw_logic_error(); }

class DebugTest : public ::testing::Test {
protected:
    void TearDown() override { Carp::disable(); }
    LogRoot root;
};

TEST_F(DebugTest, FacadeKeepsErrnoAndReachesTheLog) {
    using Fn = void (*)(std::string_view);
    const std::pair<const char*, Fn> calls[] = {
        {"warn", Debug::log_warn},           {"warn", Debug::log_warn_no_backtrace},
        {"error", Debug::log_error},         {"info", Debug::log_info},
        {"invalid", Debug::log_invalid},     {"deprecated", Debug::log_deprecated},
    };
    CaptureFd out(1);  // log_info echoes only to a terminal; keep the test's output clean
    for (const auto& [level, fn] : calls) {
        SCOPED_TRACE(level);
        // errno is set right before the call, so that a failed system call inside the logger would
        // show if it leaked out. Callers may log first and look at errno afterwards.
        errno = ENOSPC;
        fn("facade line");
        EXPECT_EQ(errno, ENOSPC);
        EXPECT_NE(root.log().find(std::string("] ") + level + " ["), std::string::npos);
    }
    // These two throw after logging, and errno has to survive the unwinding as well.
    for (auto fn : {Debug::log_die, Debug::log_panic}) {
        errno = EROFS;
        CaptureFd err(2);
        EXPECT_THROW(fn("fatal line"), Logger::Died);
        EXPECT_EQ(errno, EROFS);
    }
    out.restore();
    EXPECT_TRUE(out.text().empty());
    EXPECT_EQ(Debug::logger().get(), Debug::logger().get());
}

TEST_F(DebugTest, WarnWithoutBacktrace) {
    Logger::ENABLE_BACKTRACE = true;
    Debug::log_warn_no_backtrace("short");
    EXPECT_EQ(count_lines(root.log()), 1u);
    ASSERT_TRUE(Logger::ENABLE_BACKTRACE.has_value());
    // The call without a backtrace must leave the caller's setting as it was, or later warnings
    // would lose their traces.
    EXPECT_TRUE(*Logger::ENABLE_BACKTRACE);
    Debug::log_warn("long");
    // The line from "short" is still in the log, so more than two lines means that "long" wrote at
    // least two.
    EXPECT_GT(count_lines(root.log()), 2u);
}

TEST_F(DebugTest, DumpAndLevel) {
    Debug::log_dump(nlohmann::json{{"zeta", 1}, {"alpha", {{"m", true}, {"b", nullptr}}}});
    // Keys are sorted at both levels and no blanks are added, so the same data gives the same
    // text.
    EXPECT_NE(root.log().find(R"({"alpha":{"b":null,"m":true},"zeta":1})"), std::string::npos) << root.log();
    EXPECT_EQ(Debug::debug_level(3), 3);
    // Without an argument debug_level just reads the level set by the last call.
    EXPECT_EQ(Debug::debug_level(), 3);
    Debug::log_debug("visible at level 3");
    Debug::debug_level(0);
    Debug::log_debug("hidden at level 0");
    EXPECT_NE(root.log().find("visible at level 3"), std::string::npos);
    EXPECT_EQ(root.log().find("hidden at level 0"), std::string::npos);
}

TEST(CarpMasking, SensitiveLinesAreMasked) {
    struct Row {
        const char* line;
        const char* want;
    };
    // A sensitive word in the function name or in one quoted argument masks all the closed quoted
    // arguments on that line. An escaped quote does not end an argument, so the whole of s3cr\"et
    // is replaced. A line without quoted arguments stays as it is, and so does an unclosed quote.
    const Row rows[] = {
        {"\tOrvane::Auth::set_password('bob', 'hunter2') called at x line 3",
         "\tOrvane::Auth::set_password('__MASKED__', '__MASKED__') called at x line 3"},
        {"main::run('user', 'bob', 'password', \"s3cr\\\"et\") called",
         "main::run('__MASKED__', '__MASKED__', '__MASKED__', '__MASKED__') called"},
        {"main::run('user', 'bob') called at x line 9", "main::run('user', 'bob') called at x line 9"},
        {"Orvane::Auth::set_password called at x line 3", "Orvane::Auth::set_password called at x line 3"},
        {"main::f(\"seccode\", 'unclosed) called", "main::f('__MASKED__', 'unclosed) called"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(Carp::sanitize_longmess(r.line), r.want);
    }
    // Masking is decided line by line: the password call does not cause the harmless line after it
    // to be masked.
    const std::string two = std::string(rows[0].line) + "\n" + rows[2].line + "\n";
    EXPECT_EQ(Carp::sanitize_longmess(two), std::string(rows[0].want) + "\n" + rows[2].want + "\n");
}

TEST_F(DebugTest, SpewOnDieReportsToStderrAndTheLog) {
    const int before = Carp::error_count();
    CaptureFd out(1), err(2);
    try {
        // The path holds a real newline. It must come out as a backslash and an n, or "[forged]"
        // would start a line of its own and look like a log entry.
        throw Orvane::Exception::IO::FileOpenError({{"path", "/x\n[forged]"}, {"error", ENOENT}});
    } catch (...) {
        Carp::spew_on_die(std::current_exception());
    }
    out.restore();
    err.restore();
    EXPECT_EQ(Carp::error_count(), before + 1);
    EXPECT_TRUE(out.text().empty());  // nothing reaches the visitor
    const std::string report = err.text();
    const std::string pid = std::to_string(::getpid());
    EXPECT_EQ(report.rfind("[", 0), 0u);
    EXPECT_NE(report.find(std::string("] ") + std::string(Carp::DEFAULT_FILE) + " [" + pid + "] (EID "),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("/x\\n[forged]"), std::string::npos) << report;
    EXPECT_NE(root.log().find("] error ["), std::string::npos);
    EXPECT_NE(root.log().find("/x\\n[forged]"), std::string::npos);
}

TEST_F(DebugTest, TopLevelRunsCallbacksAndGives255) {
    std::vector<std::string> order;
    // The second callback throws on purpose: its error is reported too, the third callback still
    // runs, and the result remains 255.
    Carp::enable([&] { order.push_back("before report"); },
                 [&] {
                     order.push_back("before failure");
                     throw std::runtime_error("callback broke");
                 },
                 [&] { order.push_back("after failure"); });
    // A normal return passes its value through and runs none of the callbacks.
    EXPECT_EQ(Carp::run_top_level([] { return 7; }), 7);
    EXPECT_TRUE(order.empty());

    CaptureFd err(2);
    const int rc = Carp::run_top_level([]() -> int { throw std::runtime_error("page broke"); });
    err.restore();
    EXPECT_EQ(rc, 255);
    EXPECT_EQ(order, (std::vector<std::string>{"before report", "before failure", "after failure"}));
    EXPECT_NE(err.text().find("page broke"), std::string::npos);
    EXPECT_NE(err.text().find("callback broke"), std::string::npos);
}

TEST_F(DebugTest, UncaughtFailureEndsTheProcessQuietly) {
    orvane_test::TempDir dir;
    const std::string out_file = dir / "out", err_file = dir / "err";
    // Empties the stdio buffers before the fork; otherwise the child would hold a copy of pending
    // output and write it a second time.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        std::freopen(out_file.c_str(), "w", stdout);
        std::freopen(err_file.c_str(), "w", stderr);
        Carp::enable();
        std::printf("Content-Type: text/html\r\n");  // buffered, must not go out
        // The exception meets a noexcept boundary, so std::terminate runs. The default handler
        // would abort with a signal; here the child has to exit with 255 and drop the buffered
        // header.
        escape_everything();
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_EQ(orvane_test::slurp(out_file), "");
    EXPECT_NE(orvane_test::slurp(err_file).find("nobody catches this"), std::string::npos);
}

TEST_F(DebugTest, WarningChannel) {
    {
        CaptureFd err(2);
        // Before enable, a warning is just the escaped text and a newline, without a header.
        // Afterwards it gets the header and raises the error count.
        Carp::warn("plain\nwarning");
        err.restore();
        EXPECT_EQ(err.text(), "plain\\nwarning\n");
    }
    Carp::enable();
    const int before = Carp::error_count();
    CaptureFd err(2);
    errno = EPERM;
    Carp::warn("hooked warning");
    // Checked before restore, whose own system calls could change errno.
    EXPECT_EQ(errno, EPERM);
    err.restore();
    EXPECT_EQ(Carp::error_count(), before + 1);
    EXPECT_EQ(err.text().rfind("[", 0), 0u);
    EXPECT_NE(err.text().find("] " + std::string(Carp::DEFAULT_FILE) + " ["), std::string::npos);
    EXPECT_NE(err.text().find("hooked warning"), std::string::npos);
}

}  // namespace
