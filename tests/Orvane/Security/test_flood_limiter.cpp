/*
 * Tests a limiter that keeps the time of the last attempt and a running count in a file, as the
 * text "time=count". It reports a flood once the count exceeds the allowed retries within the
 * window, and counts from 1 again after a longer pause. Most tests replace the clock with a hook
 * that reads a fixture member, so they move time by assigning to it. The last one goes back to the
 * real clock and lets forked processes compete for one file.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Orvane/Exception.hpp"
#include "Orvane/Security/FloodLimiter.hpp"

namespace Flood = Orvane::Security::FloodLimiter;
using json = nlohmann::json;

namespace {

// Each test gets a new directory in which the counter file doesn't exist yet.
class FloodLimiter : public ::testing::Test {
protected:
    std::string dir, path;
    std::time_t now = 0;

    void SetUp() override {
        char tmpl[] = "/tmp/flood-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/alice_puzzle";
        Flood::set_time([this] { return now; });
    }
    void TearDown() override {
        // The hook captures this fixture, so it must be gone before the fixture is destroyed.
        Flood::set_time(nullptr);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    // The raw file text; a missing file gives an empty string.
    std::string stored() const {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(FloodLimiter, CountsAChainOfAttemptsWithinTheWindow) {
    // The steps share one file and run in order: a null before continues from the previous step's
    // after.
    struct Step {
        std::time_t now;
        const char* before;  // file content to plant first (nullptr: keep)
        json retries, window;
        int answer;
        const char* after;
    } steps[] = {
        {1000, nullptr, 3, nullptr, 0, "1000=1"},  // first attempt on a missing file
        {1001, nullptr, 3, nullptr, 0, "1001=2"},
        {1002, nullptr, 3, nullptr, 0, "1002=3"},
        {1003, nullptr, 3, nullptr, 1, "1003=4"},  // the fourth within the window
        {1004, nullptr, 3, nullptr, 1, "1004=5"},  // and every one after it
        {4604, nullptr, 3, nullptr, 0, "4604=6"},  // exactly a window later: no reset, no flood
        {8205, nullptr, 3, nullptr, 0, "8205=1"},  // a longer pause starts again
        {5000, "99999=2\n", 3, nullptr, 0, "5000=3"},  // a time in the future counts as now
        {5001, nullptr, 3, nullptr, 1, "5001=4"},
        {4000, "1000=5", "0", "0", 1, "4000=6"},   // "0" takes the defaults (3 tries, 3600 s)
        {4000, "1000=5", 10, "2000", 0, "4000=1"},
        {4000, "", 1, 60, 0, "4000=1"},            // an empty file is a first attempt
        {4001, nullptr, 1, 60, 1, "4001=2"},
    };
    // Both limits are strict. At 4604 the last attempt is 3600 s old, which equals the window: the
    // count goes on to 6 but no flood is reported. At 8205 the gap is 3601 s, so the count
    // restarts at 1.
    for (const auto& s : steps) {
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the limiter opens it.
        if (s.before) std::ofstream(path) << s.before;
        now = s.now;
        EXPECT_EQ(Flood::is_flooding({.path = path, .retries = s.retries, .window = s.window}), s.answer) << s.now;
        EXPECT_EQ(stored(), s.after) << s.now;
    }
}

TEST_F(FloodLimiter, InvalidOptionsThrow) {
    EXPECT_THROW(Flood::is_flooding({.path = ""}), Orvane::Exception::MissingParameter);
    // Fractions, words, negative numbers and an empty string are refused, while null and "0" stand
    // for the default.
    for (const json& bad : {json("1.5"), json("abc"), json(-1), json(""), json(2.5)}) {
        EXPECT_THROW(Flood::is_flooding({.path = path, .window = bad}), Orvane::Exception::InvalidParameter) << bad;
        EXPECT_THROW(Flood::is_flooding({.path = path, .retries = bad}), Orvane::Exception::InvalidParameter) << bad;
    }
    EXPECT_EQ(::access(path.c_str(), F_OK), -1);  // nothing was counted
    // A file that can't be created raises an error instead of passing as "no flood".
    EXPECT_THROW(Flood::is_flooding({.path = dir + "/missing/dir"}), Orvane::Exception::Error);
}

TEST_F(FloodLimiter, ReadAndWriteTheCountUnderTheLock) {
    // A missing file reads as time 0 and count 0.
    EXPECT_EQ(Flood::get_count(path), (std::pair<long long, long long>{0, 0}));
    Flood::set_count(path, 1234, 56789);
    // Without truncation, writing "99=7" over "1234=56789" would leave "99=7=56789".
    Flood::set_count(path, 99, 7);  // a shorter text leaves nothing of the longer one
    EXPECT_EQ(stored(), "99=7");
    EXPECT_EQ(Flood::get_count(path), (std::pair<long long, long long>{99, 7}));
    EXPECT_THROW(Flood::set_count(dir + "/missing/x", 1, 1), Orvane::Exception::IO::Error);
}

TEST_F(FloodLimiter, ParallelProcessesEachCountOnce) {
    Flood::set_time(nullptr);
    constexpr int N = 50;
    std::vector<pid_t> children;
    // All children are started before the first is waited for, so that their updates can overlap.
    for (int i = 0; i < N; ++i) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Exit codes: 0 for a counted attempt, 1 for an exception, 2 for a reported flood,
            // which 1000 retries rule out for 50 processes.
            int rc = 1;
            try {
                rc = Flood::is_flooding({.path = path, .retries = 1000}) == 0 ? 0 : 2;
            } catch (...) {
            }
            _exit(rc);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Two processes reading the same old count would lose an update and leave less than N.
    EXPECT_EQ(Flood::get_count(path).second, N);
}

}  // namespace
