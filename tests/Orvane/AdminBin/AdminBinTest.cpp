/*
 * Sends AdminBin calls through a wrapd server to small test handlers and checks arguments, error
 * reporting and the answer cache. The LIST and TEXT handlers count their runs in a file and put
 * the number in the answer, so a repeated number means the cache answered and a higher one that
 * the helper ran. The fixture registers the handlers, starts the server and sets file times before
 * each of its tests.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>

#include <gtest/gtest.h>

#include "Orvane/AdminBin.hpp"
#include "Orvane/AdminBin/Cache.hpp"
#include "Orvane/AdminBin/Serializer/FailOK.hpp"
#include "Orvane/Wrap.hpp"
#include "platform/Orvane/Wrapd/Server.hpp"
#include "tests/support/AccountsFixture.hpp"
#include "tests/support/WrapdFixture.hpp"

namespace {

using json = nlohmann::json;
namespace AdminBin = Orvane::AdminBin;
namespace Wrapd = Orvane::Wrapd;
using Wrapd::Reply;
using Wrapd::Request;

// A helper that counts its calls in a file, so a cached answer shows.
Reply counting(const std::string& counter, json answer) {
    // A missing counter file leaves n at 0, so the first call answers 1. Each stream closes at the
    // end of its statement, so the count is read before the file is truncated.
    int n = 0;
    std::ifstream(counter) >> n;
    std::ofstream(counter) << ++n;
    answer["calls"] = n;
    return Reply::ok(answer);
}

class AdminBinTest : public ::testing::Test {
protected:
    void SetUp() override {
        counter = fx.path("/calls");
        Wrapd::register_handler({"Orvane", "helper", "ECHO", AdminBin::RUN_ACTION},
                                [](const Request& r) { return Reply::ok(r.data); });
        Wrapd::register_handler({"Orvane", "helper", "FAIL", ""},
                                [](const Request&) { return Reply::failure("helper failed", "0\nthe reason"); });
        // The handlers get a copy of the path; capturing the fixture instead would leave them with
        // a dangling pointer if they were called after the test object is gone.
        const std::string c = counter;
        Wrapd::register_handler({"Orvane", "helper", "LIST", AdminBin::FETCH_ACTION},
                                [c](const Request& r) { return counting(c, json{{"arg", r.data}}); });
        Wrapd::register_handler({"Orvane", "helper", "TEXT", AdminBin::FETCH_TEXT_ACTION}, [c](const Request&) {
            int n = 0;
            std::ifstream(c) >> n;
            std::ofstream(c) << ++n;
            return Reply::ok("text answer " + std::to_string(n));
        });
        Wrapd::register_handler({"Orvane", "helper", "STOR", AdminBin::STOR_ACTION},
                                [](const Request& r) { return Reply::ok(r.data); });
        wrapd.start();
        // Entries are compared with the check files' times. A minute in the past makes an entry
        // written now the newer one.
        fx.set_mtime("/etc/passwd", std::time(nullptr) - 60);
        check = {fx.path("/etc/passwd")};
        // The superuser's cache directory is used only when it exists.
        fx.mkdir("/root/.orvane/adminbin_cache", 0700);
        AdminBin::safecaching = false;
    }
    void TearDown() override { AdminBin::safecaching = false; }

    int calls() {
        int n = 0;
        std::ifstream(counter) >> n;
        return n;
    }

    // Members are destroyed in reverse order, so wrapd goes before the fixture whose files its
    // handlers use.
    orvane_test::AccountsFixture fx;
    orvane_test::WrapdFixture wrapd;
    std::string counter;
    std::vector<std::string> check;
};

TEST_F(AdminBinTest, ArgumentsAreTrimmedAndInnerSpacesRefusedBeforeSending) {
    // The echo comes back with the arguments joined by one space, so an inner space would look
    // like a break between two arguments; refusing it keeps "has space" from passing for two.
    EXPECT_EQ(AdminBin::adminrun("helper", "ECHO", {"  one ", "two\t"}), "one two");
    EXPECT_THROW(AdminBin::adminrun("helper", "ECHO", {"has space"}), Orvane::Exception::AdminBin::InvalidArgument);
    EXPECT_THROW(AdminBin::run_adminbin_with_status("helper", "ECHO", {"a b"}),
                 Orvane::Exception::AdminBin::InvalidArgument);
    EXPECT_EQ(AdminBin::adminstor("helper", "STOR", json{{"keep", {1, 2}}}), (json{{"keep", {1, 2}}}));
}

TEST_F(AdminBinTest, StatusMapsCarryTheHelpersError) {
    Orvane::OVERROR.clear();
    auto ok = AdminBin::run_adminbin_with_status("helper", "ECHO", {"x"});
    EXPECT_EQ(ok.status, 1);
    EXPECT_EQ(ok.data, "x");
    auto failed = AdminBin::run_adminbin_with_status("helper", "FAIL");
    EXPECT_EQ(failed.status, 0);
    EXPECT_TRUE(failed.data.is_null());
    // The helper's failure carried "0\nthe reason"; the leading status line is dropped and the
    // text after it becomes the error.
    EXPECT_EQ(failed.error, "the reason");
    EXPECT_TRUE(Orvane::OVERROR.empty());
    // adminrun has no status map to return, so the same failure shows up in OVERROR, which the
    // status variant left empty.
    AdminBin::adminrun("helper", "FAIL");
    EXPECT_FALSE(Orvane::OVERROR.empty());
}

TEST_F(AdminBinTest, TheCacheServesAnswersUntilACheckFileChanges) {
    EXPECT_EQ(AdminBin::adminfetch("helper", check, "LIST", AdminBin::Format::Data, {"a"})["calls"], 1);
    EXPECT_EQ(AdminBin::adminfetch("helper", check, "LIST", AdminBin::Format::Data, {"a"})["calls"], 1);
    auto cached = AdminBin::fetch_adminbin_with_status("helper", check, "LIST", AdminBin::Format::Data, {"a"});
    EXPECT_EQ(cached.status, 1);
    EXPECT_EQ(cached.statusmsg, AdminBin::CACHED_STATUSMSG);
    EXPECT_EQ(cached.data["calls"], 1);
    EXPECT_EQ(calls(), 1);

    // Another argument is another entry; no cache without asking for it.
    EXPECT_EQ(AdminBin::adminfetch("helper", check, "LIST", AdminBin::Format::Data, {"b"})["calls"], 2);
    EXPECT_EQ(AdminBin::adminfetchnocache("helper", check, "LIST", AdminBin::Format::Data, {"a"})["calls"], 3);
    AdminBin::safecaching = true;
    EXPECT_EQ(AdminBin::adminfetch("helper", check, "LIST", AdminBin::Format::Data, {"a"})["calls"], 4);
    // The flag must be off again, or the next call would run the helper because of it and the
    // changed file time would go untested.
    AdminBin::safecaching = false;

    // A modified check file invalidates the entry.
    fx.set_mtime("/etc/passwd", std::time(nullptr) + 1);
    EXPECT_EQ(AdminBin::adminfetch("helper", check, "LIST", AdminBin::Format::Data, {"a"})["calls"], 5);
}

TEST_F(AdminBinTest, EntriesInTheFutureOrDamagedAreNeverServed) {
    EXPECT_EQ(AdminBin::adminfetch("helper", check, "LIST", AdminBin::Format::Data, {"a"})["calls"], 1);
    const std::string entry = AdminBin::cache_dir() + "/" + AdminBin::Cache::cache_file_name("helper", "LIST", "a");
    struct stat st {};
    ASSERT_EQ(::stat(entry.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // An hour ahead is newer than the check file, so a plain age comparison would accept this
    // entry; it must be refused for lying in the future.
    timespec future[2] = {{std::time(nullptr) + 3600, 0}, {std::time(nullptr) + 3600, 0}};
    ::utimensat(AT_FDCWD, entry.c_str(), future, 0);
    EXPECT_EQ(AdminBin::Cache::check_cache_item(std::time(nullptr) - 60, entry), 0);
    EXPECT_EQ(AdminBin::adminfetch("helper", check, "LIST", AdminBin::Format::Data, {"a"})["calls"], 2);

    // Rewriting gives the entry a current time again, so now it is the unreadable content that
    // sends the call to the helper.
    std::ofstream(entry) << "{damaged";
    EXPECT_EQ(AdminBin::adminfetch("helper", check, "LIST", AdminBin::Format::Data, {"a"})["calls"], 3);
    EXPECT_EQ(AdminBin::Cache::check_cache_item(0, entry), 0);
}

TEST_F(AdminBinTest, AnEntryWrittenAsTheSecondTurnsIsServed) {
    // Just after a second begins, a file's time is already in it while the
    // coarse clock may still name the second before.
    const std::string entry = fx.path("/entry");
    std::ofstream(entry) << "{}";
    timespec now {};
    // Waits, for about a second at most, until the first 0.2 ms of a second. The file then carries
    // second N while a lagging clock may still say N-1, and a strict test for future times would
    // refuse it.
    do ::clock_gettime(CLOCK_REALTIME, &now);
    while (now.tv_nsec > 200000);
    const timespec times[2] = {now, now};
    ASSERT_EQ(::utimensat(AT_FDCWD, entry.c_str(), times, 0), 0);
    EXPECT_EQ(AdminBin::Cache::check_cache_item(now.tv_sec - 60, entry), 1);
}

TEST_F(AdminBinTest, TextAnswersAreCachedAsText) {
    EXPECT_EQ(AdminBin::adminfetch("helper", check, "TEXT", AdminBin::Format::Text, {"t"}), "text answer 1");
    EXPECT_EQ(AdminBin::adminfetch("helper", check, "TEXT", AdminBin::Format::Text, {"t"}), "text answer 1");
    EXPECT_EQ(AdminBin::adminfetch("helper", check, "FAIL", AdminBin::Format::Text, {"t"}), "");
    EXPECT_EQ(AdminBin::adminfetch("helper", check, "FAIL", AdminBin::Format::Data, {"t"}), json::object());
}

TEST_F(AdminBinTest, CacheNamesNeverLeaveTheDirectory) {
    // kept tells whether the argument serves as a file name unchanged. The NUL case passes its
    // length, as the string would otherwise end at "a". The empty argument must become a non-empty
    // name, which the front() call below relies on.
    struct Case {
        std::string arg;
        bool kept;
    } cases[] = {
        {"example.com", true},
        {"user@example.com", true},
        {"../../etc/passwd", false},
        {".hidden", false},
        {std::string("a\0b", 3), false},
        {std::string(200, 'x'), false},
        {"", false},
    };
    for (const auto& c : cases) {
        const std::string name = AdminBin::Cache::name_component(c.arg);
        EXPECT_EQ(name == c.arg, c.kept) << c.arg;
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_NE(name.front(), '.');
        EXPECT_LE(name.size(), AdminBin::Cache::MAX_COMPONENT_LENGTH);
    }
    // Refused arguments must still map to distinct names, or one argument's cached answer could be
    // served for another.
    EXPECT_NE(AdminBin::Cache::name_component("../a"), AdminBin::Cache::name_component("../b"));

    // A link planted at an entry's name is replaced, not followed.
    const std::string target = fx.path("/outside");
    std::ofstream(target) << "keep";
    const std::string entry = AdminBin::cache_dir() + "/" + AdminBin::Cache::cache_file_name("helper", "LIST", "l");
    ASSERT_EQ(::symlink(target.c_str(), entry.c_str()), 0);
    AdminBin::adminfetch("helper", check, "LIST", AdminBin::Format::Data, {"l"});
    std::string kept;
    std::ifstream(target) >> kept;
    EXPECT_EQ(kept, "keep");
    struct stat st {};
    // lstat looks at the entry itself; stat would follow a link and report the regular file behind
    // it.
    ASSERT_EQ(::lstat(entry.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST(AdminBinFailOK, LoadFileGivesNothingOnAnyError) {
    EXPECT_EQ(AdminBin::Serializer::FailOK::LoadModule(), 1);
    EXPECT_FALSE(AdminBin::Serializer::FailOK::LoadFile("/no/such/file.json"));
    // mkstemp writes over the X's, so the template has to be a modifiable array and not a literal.
    char path[] = "/tmp/failok-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_EQ(::write(fd, "{\"a\":1}", 7), 7);
    ::close(fd);
    EXPECT_EQ(AdminBin::Serializer::FailOK::LoadFile(std::string(path)), (json{{"a", 1}}));
    ::unlink(path);
}

}  // namespace
