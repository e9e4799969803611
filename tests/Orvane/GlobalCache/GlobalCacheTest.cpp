/*
 * Checks how cached values are chosen over live ones, first for JSON cache files under a fixture
 * root, then for the in-process command cache. The fixture writes a cache file, sets its
 * modification time and drops what is held in memory, so freshness is controlled by timestamps
 * instead of by waiting. Lookups then compare that time with a file, a program or a maximum age.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Orvane/GlobalCache.hpp"
#include "Orvane/JSON.hpp"
#include "platform/Orvane/CachedCommand.hpp"
#include "tests/Orvane/Config/Util.hpp"
#include "tests/support/AccountsFixture.hpp"

namespace G = Orvane::GlobalCache;
using json = nlohmann::json;
using orvane_test::AccountsFixture;

namespace {

class GlobalCacheTest : public ::testing::Test {
protected:
    AccountsFixture fx;
    void SetUp() override {
        G::clearcache();
        Orvane::CachedCommand::clearcache();
    }
    void TearDown() override { G::clearcache(); }
    std::string cache_path(const std::string& name) {
        return fx.path("/var/orvane/global_cache/" + name + ".json");
    }
    // The clear comes last, so that the next lookup reads this file and not a copy loaded by an
    // earlier one.
    void write_cache(const std::string& name, const json& data, double when) {
        fx.write("/var/orvane/global_cache/" + name + ".json", Orvane::JSON::Dump(data));
        config_test::set_time(cache_path(name), when);
        G::clearcache();
    }
};

}  // namespace

TEST_F(GlobalCacheTest, DataAnswersOnlyFromAFreshMap) {
    const double when = config_test::now() - 100;
    write_cache("flags", {{"data", {{"on", "1"}, {"off", "0"}, {"list", {1, 2}}}}}, when);
    EXPECT_EQ(G::data("flags", "on"), json("1"));
    EXPECT_EQ(G::data("flags", "list"), json({1, 2}));
    // The third argument is the oldest acceptable cache time: a cache one second newer answers,
    // one a second older does not.
    EXPECT_EQ(G::data("flags", "on", when - 1), json("1"));
    EXPECT_FALSE(G::data("flags", "on", when + 1));
    // A stored "0" gives the same empty result as a missing key.
    EXPECT_FALSE(G::data("flags", "off"));
    EXPECT_FALSE(G::data("flags", "missing"));
    EXPECT_DOUBLE_EQ(G::get_cache_mtime("flags"), config_test::mtime(cache_path("flags")));

    // Valid JSON that is not a map counts as no cache at all, hence the zero mtime.
    write_cache("listed", json::array({"on"}), when);
    EXPECT_FALSE(G::data("listed", "on"));
    EXPECT_EQ(G::get_cache_mtime("listed"), 0);
    EXPECT_FALSE(G::data("none", "on"));
    EXPECT_FALSE(G::data("../flags", "on"));
}

TEST_F(GlobalCacheTest, LoadfileFallsBackToAChangedFile) {
    fx.write("/etc/motd", "current\n");
    const std::string motd = fx.path("/etc/motd");
    const double when = config_test::now() - 100;
    write_cache("files", {{"file", {{motd, "cached\n"}}}}, when);
    config_test::set_time(motd, when - 10);
    EXPECT_EQ(G::loadfile("files", motd), "cached\n");
    config_test::set_time(motd, when + 10);
    EXPECT_EQ(G::loadfile("files", motd), "current\n");
    // A time passed by the caller replaces the file's own, so the cached text wins although the
    // file is newer.
    EXPECT_EQ(G::loadfile("files", motd, when - 10), "cached\n");
    EXPECT_FALSE(G::loadfile("files", fx.path("/etc/none")));
}

TEST_F(GlobalCacheTest, CommandsFromTheCacheOrTheProgram) {
    const std::string echo = "/bin/echo";
    struct stat st {};
    ASSERT_EQ(::stat(echo.c_str(), &st), 0);
    // The later of mtime and ctime, with the truncated ctime rounded up. For mtime 100 and ctime
    // 500 this is 501: a cache at 502 is fresh, one at 499 stale.
    const double changed = std::max(config_test::mtime(echo), static_cast<double>(st.st_ctim.tv_sec) + 1);

    write_cache("cmds", {{"command", {{"/bin/echo hi", "cached\n"}}}}, changed + 1);
    EXPECT_EQ(G::cachedcommand("cmds", echo, {"hi"}), "cached\n");
    EXPECT_EQ(G::cachedcommand("cmds", echo, {"other"}), "other\n");
    write_cache("cmds", {{"command", {{"/bin/echo hi", "cached\n"}}}}, changed - 2);
    EXPECT_EQ(G::cachedcommand("cmds", echo, {"hi"}), "hi\n");

    // The cache is 10 seconds old, so a limit of 3600 accepts it while 5 and 0 run the program.
    write_cache("cmds", {{"command", {{"/bin/echo hi", "cached\n"}}}}, config_test::now() - 10);
    EXPECT_EQ(G::cachedmcommand("cmds", 3600, echo, {"hi"}), "cached\n");
    EXPECT_EQ(G::cachedmcommand("cmds", 5, echo, {"hi"}), "hi\n");
    EXPECT_EQ(G::cachedmcommand("cmds", 0, echo, {"hi"}), "hi\n");
}

TEST(CachedCommand, RunsArgvWithoutAShellAndKeepsOnlySuccess) {
    namespace CC = Orvane::CachedCommand;
    CC::clearcache();
    EXPECT_EQ(CC::run("/bin/echo", {"a b", "$HOME", ";", "x"}), "a b $HOME ; x\n");
    ::setenv("HTTP_X_FORWARDED", "() { :; }; echo injected", 1);
    const auto env = CC::run("/usr/bin/env", {});
    ASSERT_TRUE(env);
    EXPECT_EQ(env->find("HTTP_X_FORWARDED"), std::string::npos);
    ::unsetenv("HTTP_X_FORWARDED");
    EXPECT_FALSE(CC::run("/bin/false", {}));
    EXPECT_FALSE(CC::run("/nonexistent/program", {}));
    EXPECT_FALSE(CC::run("/bin/sh", {"-c", "echo partial; exit 3"}));

    // The output includes nanoseconds, so equal results mean the program did not run again.
    const auto first = CC::cachedmcommand(3600, "/bin/date", {"+%s%N"});
    ASSERT_TRUE(first);
    EXPECT_EQ(CC::cachedmcommand(3600, "/bin/date", {"+%s%N"}), first);
    EXPECT_EQ(CC::cachedcommand("/bin/date", {"+%s%N"}), first);
    EXPECT_NE(CC::cachedmcommand(0, "/bin/date", {"+%s%N"}), first);
}
