/*
 * Checks local time stamps and zone offsets, HTTP and cookie dates, and the sub-second clock,
 * sleep and stat calls. The zone tests switch TZ through zone() and then ask Local, which
 * remembers offsets and stamps, so a new zone shows up only where its caches were cleared or do
 * not apply. ZoneTest therefore clears them before and after each test and restores the old zone.
 * The remaining tests use fixed moments where they can, and loose bounds where they read the
 * running clock.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Orvane/Exception.hpp"
#include "Orvane/HiRes.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Time/HTTP.hpp"
#include "Orvane/Time/Local.hpp"
#include "Orvane/TimeHiRes.hpp"

namespace Local = Orvane::Time::Local;

namespace {

// Sets TZ for one test and puts the previous zone back afterwards.
class ZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // An unset TZ and an empty one mean different things, so the flag is kept apart from the
        // text. The text is copied because a later setenv may invalidate the pointer from getenv.
        had_tz_ = tz != nullptr;
        if (tz) old_tz_ = tz;
        Local::_clear_caches();
    }
    void TearDown() override {
        if (had_tz_)
            ::setenv("TZ", old_tz_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        // Cleared after the old zone is back, so nothing computed under a test's zone is left for
        // later callers.
        Local::_clear_caches();
    }
    static void zone(const char* tz) {
        ::setenv("TZ", tz, 1);
        ::tzset();
    }

private:
    bool had_tz_ = false;
    std::string old_tz_;
};

// 2024-01-31 23:30:00 UTC and 2023-12-31 23:30:00 UTC.
constexpr std::time_t kEndOfJanuary = 1706743800;
constexpr std::time_t kEndOfYear = 1704065400;

}  // namespace

TEST_F(ZoneTest, OffsetTextAndSecondsAcrossZones) {
    struct Row {
        const char* tz;
        const char* text;
        long seconds;
    };
    // TZ counts hours west of UTC as positive, so "5:30" lies behind UTC: -(5 * 3600 + 30 * 60) =
    // -19800. The part in angle brackets is just the zone's name. In the -0030 row the hours are
    // zero, so the minus sign cannot be taken from the hour number.
    const Row rows[] = {
        {"UTC0", "+0000", 0},
        {"<-0530>5:30", "-0530", -19800},
        {"<-0030>0:30", "-0030", -1800},
        {"<-0345>3:45", "-0345", -13500},
        {"<+0545>-5:45", "+0545", 20700},
        {"<+14>-14", "+1400", 50400},
        {"<-12>12", "-1200", -43200},
    };
    for (const auto& r : rows) {
        zone(r.tz);
        // Without this the offset remembered from the first row would answer for the rows after
        // it.
        Local::_clear_caches();
        EXPECT_EQ(Local::get_server_offset_as_offset_string(), r.text) << r.tz;
        EXPECT_EQ(Local::get_server_offset_in_seconds(), r.seconds) << r.tz;
        EXPECT_EQ(Local::get_server_offset_as_offset_string(kEndOfJanuary), r.text) << r.tz;
    }
}

TEST_F(ZoneTest, StampsAcrossMonthAndYearBoundaries) {
    // The caches are not cleared between these zones; no two stamp calls here share both second
    // and delimiter, so each is computed anew.
    zone("<+01>-1");
    EXPECT_EQ(Local::localtime2timestamp(kEndOfJanuary), "2024-02-01 00:30:00 +0100");
    zone("<-0345>3:45");
    // 23:30 minus 3:45 is 19:45 on the same day. The delimiter replaces the space between date and
    // time, not the one before the offset.
    EXPECT_EQ(Local::localtime2timestamp(kEndOfJanuary, "T"), "2024-01-31T19:45:00 -0345");
    zone("<+0530>-5:30");
    EXPECT_EQ(Local::localtime2timestamp(kEndOfYear), "2024-01-01 05:00:00 +0530");
    zone("<-0030>0:30");
    // 1800 seconds later it is midnight UTC on 1 January, and half an hour behind that is still
    // the old year.
    EXPECT_EQ(Local::localtime2timestamp(kEndOfYear + 1800), "2023-12-31 23:30:00 -0030");
    // Daylight saving time: the offset of the given moment, not of now.
    zone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(Local::get_server_offset_as_offset_string(kEndOfJanuary), "+0100");
    // 180 days after 31 January is late July, inside the summer time that this rule runs from the
    // last Sunday of March to the last Sunday of October.
    EXPECT_EQ(Local::get_server_offset_as_offset_string(kEndOfJanuary + 180 * 86400), "+0200");
}

TEST_F(ZoneTest, StampForSameSecondAndDelimiterIsCached) {
    zone("UTC0");
    std::string first = Local::localtime2timestamp(kEndOfJanuary);
    zone("<+01>-1");
    // The zone has changed, yet the old stamp comes back, since second and delimiter match the
    // first call. Changing either one, as below, gives a stamp in the new zone.
    EXPECT_EQ(Local::localtime2timestamp(kEndOfJanuary), first);
    EXPECT_EQ(Local::localtime2timestamp(kEndOfJanuary, "_"), "2024-02-01_00:30:00 +0100");
    EXPECT_EQ(Local::localtime2timestamp(kEndOfJanuary + 1), "2024-02-01 00:30:01 +0100");
}

TEST_F(ZoneTest, ZoneFileChangeClearsCachedOffset) {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char tmpl[] = "/tmp/orvane-time-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string root = tmpl;
    std::filesystem::create_directories(root + "/etc");
    const std::string link = root + "/etc/localtime";
    // symlink does not check its target, so A and B need not exist; what matters is that the link
    // changes.
    ASSERT_EQ(::symlink("/usr/share/zoneinfo/A", link.c_str()), 0);
    const std::string saved_root = Orvane::Paths::root();
    Orvane::Paths::set_root(root);

    zone("<+01>-1");
    EXPECT_EQ(Local::get_server_offset_as_offset_string(), "+0100");
    EXPECT_EQ(Local::get_server_offset_in_seconds(), 3600);
    zone("<-02>2");
    EXPECT_EQ(Local::get_server_offset_as_offset_string(), "+0100");  // cached
    EXPECT_EQ(Local::get_server_offset_in_seconds(), 3600);
    ASSERT_EQ(::unlink(link.c_str()), 0);
    ASSERT_EQ(::symlink("/usr/share/zoneinfo/B", link.c_str()), 0);
    // The replaced link makes Local drop its offset, and the next call picks up the zone set
    // earlier: 2 hours behind is -7200 seconds.
    EXPECT_EQ(Local::get_server_offset_as_offset_string(), "-0200");
    EXPECT_EQ(Local::get_server_offset_in_seconds(), -7200);

    // The root is a setting of the whole process and has to point back before the directory goes
    // away.
    Orvane::Paths::set_root(saved_root);
    std::filesystem::remove_all(root);
}

TEST(TimeHTTP, Dates) {
    EXPECT_EQ(Orvane::Time::HTTP::time2http(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(Orvane::Time::HTTP::time2cookie(784111777), "Sun, 06-Nov-1994 08:49:37 GMT");
    EXPECT_EQ(Orvane::Time::HTTP::time2http(0), "Thu, 01 Jan 1970 00:00:00 GMT");
    // kEndOfYear is half an hour before midnight UTC, so 1800 more seconds land exactly on the new
    // year.
    EXPECT_EQ(Orvane::Time::HTTP::time2cookie(kEndOfYear + 1800), "Mon, 01-Jan-2024 00:00:00 GMT");
    EXPECT_EQ(Orvane::Time::HTTP::time2http().size(), 29u);
}

TEST(TimeHiRes, ClockCallsAgree) {
    // An arbitrary value that must survive the three calls: reading the clock leaves the caller's
    // errno alone.
    errno = 1234;
    auto ct = Orvane::TimeHiRes::clock_gettime();
    auto tv = Orvane::TimeHiRes::gettimeofday();
    double t = Orvane::TimeHiRes::time();
    EXPECT_EQ(errno, 1234);
    EXPECT_GE(ct.nanoseconds, 0);
    EXPECT_LT(ct.nanoseconds, 1000000000);
    EXPECT_LT(tv.microseconds, 1000000);
    // The clocks are read in the order ct, tv, t, so a later reading must not be smaller. The
    // upper bounds leave two seconds for a slow machine.
    EXPECT_LE(static_cast<double>(ct.seconds), t);
    EXPECT_LE(ct.seconds, tv.seconds);
    EXPECT_LT(t - static_cast<double>(tv.seconds), 2.0);
    EXPECT_NEAR(Orvane::HiRes::time(), t, 2.0);
}

namespace {
// The empty body is enough: a caught signal interrupts a sleep, while the default action of
// SIGALRM would end the process.
void on_alarm(int) {}
}  // namespace

TEST(TimeHiRes, SleepReturnsRequestedTimeEvenWhenInterrupted) {
    struct sigaction sa {}, old {};
    sa.sa_handler = on_alarm;
    ASSERT_EQ(::sigaction(SIGALRM, &sa, &old), 0);
    ::ualarm(50000, 0);  // cuts the 0.25 s sleep short after 0.05 s
    double start = Orvane::TimeHiRes::time();
    EXPECT_EQ(Orvane::TimeHiRes::sleep(0.25), 0.25);
    // Less than 0.24 s elapsed proves that the sleep was cut short, although the call returned the
    // full 0.25.
    EXPECT_LT(Orvane::TimeHiRes::time() - start, 0.24);
    ::sigaction(SIGALRM, &old, nullptr);

    EXPECT_EQ(Orvane::TimeHiRes::sleep(0), 0);
    for (double bad : {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        try {
            Orvane::TimeHiRes::sleep(bad);
            // ADD_FAILURE, unlike FAIL, does not leave the test, so the other bad values are still
            // tried.
            ADD_FAILURE() << bad;
        } catch (const Orvane::Exception::Error& e) {
            EXPECT_NE(e.to_string_no_id().find("Failed to sleep for"), std::string::npos);
            EXPECT_EQ(e.get("error"), EINVAL);
        }
    }
}

TEST(HiRes, StatHasSubSecondTimes) {
    char path[] = "/tmp/orvane-hires-XXXXXX";
    int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    // The first entry is the access time, the second the modification time. The fractions .25 and
    // .5 are exact in binary, so the doubles can be compared closely.
    struct timespec times[2] = {{1000, 250000000}, {2000, 500000000}};
    ASSERT_EQ(::futimens(fd, times), 0);
    auto s = Orvane::HiRes::stat(path);
    auto f = Orvane::HiRes::fstat(fd);
    ASSERT_TRUE(s && f);
    EXPECT_DOUBLE_EQ(s->atime, 1000.25);
    EXPECT_DOUBLE_EQ(s->mtime, 2000.5);
    EXPECT_EQ(s->ino, f->ino);
    EXPECT_EQ(s->mode & 0777, 0600u);
    ::close(fd);
    ::unlink(path);
    EXPECT_FALSE(Orvane::HiRes::stat(path));
    // errno is read directly after the failed stat, before another call can overwrite it.
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(Orvane::HiRes::fstat(-1));
}
