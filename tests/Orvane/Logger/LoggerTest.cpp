/*
 * Exercises Orvane::Logger end to end: loggers are made with Logger::create, messages go through
 * them, and the tests read the resulting files back from the fixture's log root. What a logger
 * echoes to descriptors 1 and 2 is caught with CaptureFd. Settings such as DISABLE_OUTPUT,
 * ENABLE_BACKTRACE, the debug level and the root path belong to the whole process, so a test that
 * changes one puts it back for those that follow. Two tests fork, one to have several writers on
 * the same log and one to give away its standard error.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "Orvane/Debug.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Logger.hpp"
#include "Orvane/Registry.hpp"
#include "tests/Orvane/Logger/Capture.hpp"

using Orvane::Logger;
using orvane_test::CaptureFd;
using orvane_test::LogRoot;

namespace {

// A final newline adds no empty element, so "a\nb\n" gives two lines, and empty text gives none.
// The line counts in the tests below rely on this.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// "[YYYY-MM-DD HH:MM:SS +HHMM] " at the start of a line.
bool starts_with_stamp(const std::string& line) {
    // The size is checked first, so the fixed indexes stay in range. The bracket at 0, 25 pattern
    // characters at 1 to 25, the bracket at 26 and a space at 27 make 28 characters, which is why
    // the tests read the rest of a line with substr(28).
    if (line.size() < 28 || line[0] != '[' || line[26] != ']') return false;
    const std::string pattern = "dddd-dd-dd dd:dd:dd sdddd";
    // In the pattern 'd' stands for a digit and 's' for a plus or minus sign; other characters
    // must match themselves. The offset of 1 steps over the opening bracket.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = line[1 + i];
        char p = pattern[i];
        if (p == 'd' && !(c >= '0' && c <= '9')) return false;
        if (p == 's' && c != '+' && c != '-') return false;
        if (p != 'd' && p != 's' && c != p) return false;
    }
    return true;
}

class LoggerTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so each test has its own LogRoot.
    LogRoot root;
};

TEST_F(LoggerTest, LoggersAreSharedPerOptions) {
    Logger::Options o;
    o.open_now = true;
    auto a = Logger::create(o);
    const int fd = a->get_fh();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(orvane_test::mode_of(root.file(Logger::STD_LOG_FILE)), 0600);
    // The options were passed without a file name; the logger fills in the standard one.
    EXPECT_EQ(a->options().alternate_logfile, Logger::STD_LOG_FILE);

    auto b = Logger::create(o);
    // Equal options give back the same object, and cloned() counts the extra request.
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(b->cloned(), 1);
    EXPECT_EQ(b->get_fh(), fd);  // not opened again

    // Default options differ from o in open_now, so they lead to another logger. The pointer
    // comparisons mean something because a is still held and its address cannot be reused.
    EXPECT_NE(Logger::create().get(), a.get());
    o.no_load_from_cache = true;
    EXPECT_NE(Logger::create(o).get(), a.get());

    Logger::Options bad;
    // Opening a file at once and using no files contradict each other, so create() refuses the
    // pair.
    bad.open_now = bad.use_no_files = true;
    EXPECT_THROW(Logger::create(bad), Orvane::Exception::InvalidParameter);
}

TEST_F(LoggerTest, FileLineLayout) {
    Logger::Options o;
    o.use_stdout = true;
    auto log = Logger::create(o);
    Logger::Options with_pid;
    with_pid.log_pid = true;
    auto pid_log = Logger::create(with_pid);
    {
        // Standard error is captured as well, to keep echoed warnings out of the test output; its
        // text is not checked here.
        CaptureFd out(1), err(2);
        log->warn("first");
        pid_log->error("second");
        log->raw("third\n");
        Logger::Request r;
        r.message = "fourth";
        r.level = "info";
        r.service = "svc";
        r.output = 1;
        log->logger(r);
        // Both descriptors are put back before the check, so that a failure report reaches the
        // real output and not the capture.
        out.restore();
        err.restore();
        // Echoed lines carry level, service and message, never the process id.
        EXPECT_EQ(out.text(), "info [svc] fourth\n");
    }
    // Two loggers with different options wrote to the same file, and their lines stand in call
    // order.
    auto lines = lines_of(root.log());
    ASSERT_EQ(lines.size(), 4u);
    const std::string pid = std::to_string(::getpid());
    const std::string prog = Logger::find_progname();
    // The name comes from the running program, so this holds only when the test binary is called
    // test_Orvane_Logger.
    EXPECT_EQ(prog, "test_Orvane_Logger");
    EXPECT_TRUE(starts_with_stamp(lines[0])) << lines[0];
    // Without a service in the request the program name takes its place. With log_pid the process
    // id follows it in brackets of its own.
    EXPECT_EQ(lines[0].substr(28), "warn [" + prog + "] first");
    EXPECT_EQ(lines[1].substr(28), "error [" + prog + "] [" + pid + "] second");
    // raw() adds neither stamp nor level. The message brought its own newline, and the count of
    // four shows that no second one was added.
    EXPECT_EQ(lines[2], "third");
    EXPECT_EQ(lines[3].substr(28), "info [svc] fourth");
}

TEST_F(LoggerTest, ControlCharactersCannotForgeALine) {
    auto log = Logger::create();
    log->warn("user bob\n[2030-01-01 00:00:00 +0000] info [x] forged\r\x1b[2J\x7f\tend");
    const std::string text = root.log();
    auto lines = lines_of(text);
    // The message holds a newline followed by a complete fake stamp. Written as it is, it would
    // give two lines, the second looking like a genuine entry.
    ASSERT_EQ(lines.size(), 1u) << text;
    // Newline, carriage return and tab become their two-character escapes; the other control bytes
    // become \x and two hex digits, as in \x1b and \x7f.
    EXPECT_NE(lines[0].find("user bob\\n[2030-01-01 00:00:00 +0000] info [x] forged\\r\\x1b[2J\\x7f\\tend"),
              std::string::npos)
        << lines[0];
    // Bytes of UTF-8 characters pass through, and a backslash already in the text is not doubled.
    EXPECT_EQ(Logger::escape_control_characters("caf\xc3\xa9 \\n"), "caf\xc3\xa9 \\n");
}

TEST_F(LoggerTest, EchoRules) {
    struct Row {
        const char* what;
        bool use_stdout;
        bool open_now;
        bool disable_output;
        // 1 asks for standard output, 2 for standard error and 3 for both. A negative value makes
        // the loop call info() instead of building a Request, so the logger picks the echo itself.
        int output;
        bool want_stdout;
        bool want_stderr;
    };
    // Standard output is a file here, never a terminal.
    const Row rows[] = {
        {"level 1 dropped without use_stdout", false, false, false, 1, false, false},
        {"level 1 with use_stdout", true, false, false, 1, true, false},
        {"level 2", false, false, false, 2, false, true},
        {"level 3 keeps stdout closed without use_stdout", false, false, false, 3, false, true},
        {"level 3 with use_stdout", true, false, false, 3, true, true},
        {"DISABLE_OUTPUT", true, false, true, 3, false, false},
        {"info of an open_now logger", true, true, false, -1, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        LogRoot::reset();
        // Assigned in each round, so the DISABLE_OUTPUT row does not affect the next one, and the
        // last row leaves it false for later tests.
        Logger::DISABLE_OUTPUT = row.disable_output;
        Logger::Options o;
        o.use_stdout = row.use_stdout;
        o.open_now = row.open_now;
        auto log = Logger::create(o);
        // Counted after create() and before the message, so the check below asks for exactly one
        // more line whatever the log already holds.
        const std::size_t before = lines_of(root.log()).size();
        CaptureFd out(1), err(2);
        if (row.output < 0) {
            log->info("hello");
        } else {
            Logger::Request r;
            r.message = "hello";
            r.level = "info";
            r.output = row.output;
            EXPECT_TRUE(log->logger(r));
        }
        out.restore();
        err.restore();
        // Just the presence of output is compared; the text is printed when a row fails.
        EXPECT_EQ(!out.text().empty(), row.want_stdout) << out.text();
        EXPECT_EQ(!err.text().empty(), row.want_stderr) << err.text();
        EXPECT_EQ(lines_of(root.log()).size(), before + 1);  // the file line is always written
    }
}

TEST_F(LoggerTest, DieAndPanicThrowAfterLogging) {
    auto log = Logger::create();
    const std::string pid = std::to_string(::getpid());
    try {
        log->die("it broke");
        // Reached only if die() returns, which it must not do.
        FAIL();
    } catch (const Logger::Died& e) {
        // The exception text has level, process id and message, but no stamp and no service name.
        EXPECT_EQ(std::string(e.what()), "die [" + pid + "] it broke");
    }
    {
        CaptureFd err(2);
        EXPECT_THROW(log->panic("very bad"), Logger::Died);
        err.restore();
        EXPECT_NE(err.text().find("panic ["), std::string::npos);  // panic always echoes to stderr
    }
    // These two also go to the panic log but do not throw. With the panic above that makes three
    // lines there; die and warn stay in the main log alone.
    log->invalid("strange input");
    log->deprecated("old call");
    log->warn("not in the panic log");

    const std::string main_log = root.log();
    EXPECT_NE(main_log.find("] die ["), std::string::npos);
    EXPECT_NE(main_log.find("] panic ["), std::string::npos);
    auto panic_lines = lines_of(root.panic_log());
    // An ASSERT, because the indexes below would run past the end of a shorter vector.
    ASSERT_EQ(panic_lines.size(), 3u) << root.panic_log();
    EXPECT_NE(panic_lines[0].find("] panic ["), std::string::npos);
    EXPECT_NE(panic_lines[1].find("] invalid ["), std::string::npos);
    EXPECT_NE(panic_lines[2].find("] deprecated ["), std::string::npos);
    EXPECT_EQ(orvane_test::mode_of(root.file(Logger::PANIC_LOG_FILE)), 0600);

    Logger::Request r;
    r.message = "stop";
    // The die flag makes a plain logger() call throw as well, without a level being set.
    r.die = true;
    EXPECT_THROW(log->logger(r), Logger::Died);
}

TEST_F(LoggerTest, DebugMessages) {
    auto log = Logger::create();
    Orvane::Debug::debug_level(0);
    // At level 0 a message is dropped before it is written, and the empty result tells the caller
    // so.
    EXPECT_FALSE(log->debug("quiet").has_value());
    EXPECT_TRUE(root.log().empty());

    // force gets a message through at level 0, and output 0 asks for neither stream, so the rows
    // below stay quiet.
    Logger::DebugOptions force;
    force.force = true;
    force.output = 0;
    struct Row {
        nlohmann::json message;
        std::string want;
    };
    // A JSON number and a string that reads as a complete number get the prefix. "12." has no
    // digit after the point and "1.2.3" has two points, so both count as text.
    const Row rows[] = {
        {12.5, "Debug number: 12.5"},
        {"12", "Debug number: 12"},
        {"12.", "12."},
        {"1.2.3", "1.2.3"},
        {"text", "text"},
    };
    for (const auto& row : rows) {
        auto r = log->debug(row.message, force);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->message, row.want);
        EXPECT_EQ(r->level, "debug");
    }
    auto null_msg = log->debug(nullptr, force);
    // A null message is replaced by the place of the call, hence the name of this source file.
    EXPECT_NE(null_msg->message.find("LoggerTest.cpp line "), std::string::npos) << null_msg->message;
    auto dump = log->debug(nlohmann::json{{"b", 1}, {"a", {1, 2}}}, force);
    // The keys come out sorted because nlohmann::json keeps objects in an ordered map: b was given
    // first, a is printed first.
    EXPECT_NE(dump->message.find(R"({"a":[1,2],"b":1})"), std::string::npos) << dump->message;
    // Bytes that are not UTF-8 (a binary string of a decoded document) are kept.
    auto bytes = log->debug(nlohmann::json{{"k", "a\xff\xfe"}}, force);
    // A default nlohmann dump() throws on invalid UTF-8, so a result here shows that debug() copes
    // with such bytes.
    ASSERT_TRUE(bytes);
    EXPECT_NE(bytes->message.find("a\xff\xfe"), std::string::npos);

    Orvane::Debug::debug_level(2);
    EXPECT_TRUE(log->debug("now loud", force).has_value());
    Orvane::Debug::debug_level(0);
}

TEST_F(LoggerTest, FallsBackToStandardError) {
    // No log directory under this root: the open fails.
    orvane_test::TempDir empty;
    Orvane::Paths::set_root(empty.path());
    auto log = Logger::create();
    CaptureFd err(2);
    // The call still reports success, since the line was delivered, though to descriptor 2.
    EXPECT_TRUE(log->warn("to stderr"));
    err.restore();
    EXPECT_TRUE(log->usingstderr());
    EXPECT_NE(err.text().find("warn ["), std::string::npos);
    // Put back before the temporary directory goes away at the end of the scope.
    Orvane::Paths::set_root(root.path());
}

TEST_F(LoggerTest, WebServiceChildLogsToStandardError) {
    int calls = 0;
    // The replaced module answers true and counts how often it is asked. The lambda holds calls by
    // reference, so calls is declared first and outlives the override.
    Orvane::Registry::Override fake({"Orvane::Server::Utils", {}, {}, Orvane::ServerUtilsInterface{[&] {
                                         ++calls;
                                         return true;
                                     }}});
    auto log = Logger::create();
    CaptureFd err(2);
    log->warn("under the web service");
    err.restore();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log->usingstderr());
    EXPECT_NE(err.text().find("under the web service"), std::string::npos);
    EXPECT_TRUE(root.log().empty());

    // Another log file is opened as it is.
    Logger::Options o;
    o.alternate_logfile = "/var/orvane/logs/other_log";
    // The override is still active here, so being under the web service diverts the standard log
    // but not a file named by the caller.
    Logger::create(o)->warn("elsewhere");
    EXPECT_NE(orvane_test::slurp(root.file("/var/orvane/logs/other_log")).find("elsewhere"), std::string::npos);
}

TEST_F(LoggerTest, StandInAnswersItsSetting) {
    Orvane::Server::Utils::SUBPROCESS_OF_OVSRVD = true;
    EXPECT_TRUE(Orvane::Server::Utils::is_subprocess_of_ovsrvd());
    // The setting has three states: true and false are answered directly, while unset makes the
    // call look at the real ancestors. It ends as false so that later tests do not depend on what
    // started them.
    Orvane::Server::Utils::SUBPROCESS_OF_OVSRVD.reset();
    EXPECT_FALSE(Orvane::Server::Utils::is_subprocess_of_ovsrvd());  // no ancestor is the web service
    Orvane::Server::Utils::SUBPROCESS_OF_OVSRVD = false;
}

TEST_F(LoggerTest, Backtraces) {
    auto log = Logger::create();
    log->warn("plain");
    EXPECT_EQ(lines_of(root.log()).size(), 1u);

    // Takes effect on a logger that already exists, unlike the marker file below.
    Logger::ENABLE_BACKTRACE = true;
    log->warn("traced");
    // The number of frames varies, so only a lower bound is checked.
    EXPECT_GT(lines_of(root.log()).size(), 2u);
    Logger::ENABLE_BACKTRACE.reset();

    // The marker file switches it on for loggers made afterwards.
    orvane_test::spit(root.file(Logger::BACKTRACE_MARKER_FILE), "");
    // Otherwise create() would hand back the logger made above with the same default options,
    // before the marker existed.
    Logger::clear_singleton_stash();
    EXPECT_TRUE(Logger::create()->get_backtrace());
    Logger::Options off;
    // An explicit option wins over the marker file.
    off.backtrace = false;
    EXPECT_FALSE(Logger::create(off)->get_backtrace());
}

TEST_F(LoggerTest, OvlogAndErrno) {
    // Logging opens and writes files, which can change errno; a caller must find its own value
    // afterwards.
    errno = EXDEV;
    CaptureFd out(1);
    EXPECT_TRUE(Logger::ovlog("queued", "info", "mailer", false));
    EXPECT_TRUE(Logger::ovlog("quiet", "warn", "mailer", true));
    out.restore();
    EXPECT_EQ(errno, EXDEV);
    EXPECT_TRUE(out.text().empty());  // not a terminal
    auto lines = lines_of(root.log());
    ASSERT_EQ(lines.size(), 2u);
    // Both lines reach the file whatever the last argument says.
    EXPECT_EQ(lines[0].substr(28), "info [mailer] queued");
    EXPECT_EQ(lines[1].substr(28), "warn [mailer] quiet");
}

TEST_F(LoggerTest, ConcurrentWritersNeverInterleave) {
    constexpr int kChildren = 6;
    constexpr int kLines = 300;
    const std::string filler(900, 'x');
    std::vector<pid_t> pids;
    for (int c = 0; c < kChildren; ++c) {
        pid_t pid = ::fork();
        // The logger is made after the fork, so the children do not share one from this test. They
        // leave through _exit, which skips the fixture's destructor and the tests that would
        // otherwise run on in the child.
        if (pid == 0) {
            auto log = Logger::create();
            for (int i = 0; i < kLines; ++i) log->warn("child " + std::to_string(c) + " line " + std::to_string(i) + " " + filler);
            ::_exit(0);
        }
        pids.push_back(pid);
    }
    // The log is complete only when all the writers have ended; 6 children with 300 lines each
    // make 1800.
    for (pid_t p : pids) ::waitpid(p, nullptr, 0);
    auto lines = lines_of(root.log());
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kChildren * kLines));
    std::set<std::string> seen;
    for (const auto& l : lines) {
        ASSERT_TRUE(starts_with_stamp(l)) << l.substr(0, 80);
        // A torn or mixed line would lose its stamp at the front or part of the 900 filler
        // characters at the end.
        ASSERT_TRUE(l.ends_with(filler)) << l.substr(0, 80);
        // From "child " on the text is unique for each child and line number, so equal counts mean
        // that nothing was written twice.
        seen.insert(l.substr(l.find("child ")));
    }
    EXPECT_EQ(seen.size(), lines.size());
}

TEST_F(LoggerTest, RedirectStandardErrorToTheLog) {
    // Runs in a child because the redirect replaces descriptor 2 for the whole process.
    int status = orvane_test::in_child([] {
        if (!Logger::redirect_stderr_to_error_log()) return 2;
        // Written straight to the descriptor, past the logger, so the log must hold exactly these
        // 15 bytes without a stamp.
        [[maybe_unused]] auto n = ::write(2, "after redirect\n", 15);
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(root.log(), "after redirect\n");
}

}  // namespace
