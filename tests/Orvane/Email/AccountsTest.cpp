/*
 * Drives manage_email_accounts_db against an account with two mail domains and checks both the
 * JSON answer and the files it leaves behind. The fixture writes shadow, quota and maildirsize
 * files, and a sync builds the database from them. Time comes from Accounts::CLOCK, which reads
 * the fixture's now, so a test moves time by changing that field and not by sleeping. Several
 * tests follow the same order: sync once, change a source, move the clock, then call again and
 * compare.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "MailFixture.hpp"
#include "Orvane/Email/Accounts.hpp"
#include "Orvane/Email/Accounts/Cache.hpp"
#include "Orvane/Email/Count.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Wrap.hpp"

namespace {

namespace Accounts = Orvane::Email::Accounts;
using json = nlohmann::json;
using mail_test::MailAccount;

constexpr const char* DB = "/home/mbx/.orvane/email_accounts.json";
constexpr const char* COUNT = "/home/mbx/.orvane/email_accounts_count";

Accounts::Options with(const std::function<void(Accounts::Options&)>& set) {
    Accounts::Options o;
    set(o);
    return o;
}
// Asks for an answer from the database file without comparing it with its sources. A file of
// another version is still rebuilt, as the first row of EdgeCases shows.
const Accounts::Options TRUSTED = with([](auto& o) { o.no_validate = true; });

class EmailAccounts : public ::testing::Test {
public:
    // EdgeCases also calls this directly before each row, so it has to restore what a row may have
    // changed: the time, the shadow files, bob's quota and bob's usage. now must be set before
    // usage, which stamps its file with it.
    void SetUp() override {
        now = 1'800'000'000;
        Accounts::CLOCK = [this] { return now; };
        // The ! before carol's hash is what gives her suspended_login 1; bob's hash has none and
        // gives 0.
        shadow("mbx.example", "bob:$6$x$y:19000::::::\ncarol:!$6$x$y:19000::::::\n");
        quota("mbx.example", "bob:1048576\n");
        shadow("two.example", "dave:$6$x$y:19000::::::\n");
        usage("mbx.example", "bob", 100);
    }
    // CLOCK is global and its lambda holds this, so it must be replaced before the fixture is
    // destroyed.
    void TearDown() override { Accounts::CLOCK = [] { return static_cast<double>(::time(nullptr)); }; }

    void shadow(const std::string& domain, const std::string& text) {
        acct.fx.write("/home/mbx/etc/" + domain + "/shadow", text, 0600);
        acct.chown_tree("/home/mbx");
    }
    void quota(const std::string& domain, const std::string& text) {
        acct.fx.write("/home/mbx/etc/" + domain + "/quota", text, 0600);
        acct.chown_tree("/home/mbx");
    }
    // The second line of the file starts with the byte total, so usage(..., 100) comes back as
    // diskused 100. The file time follows the fake clock, which keeps it on the same scale as the
    // stamps made from CLOCK.
    void usage(const std::string& domain, const std::string& login, int bytes) {
        acct.fx.write("/home/mbx/mail/" + domain + "/" + login + "/maildirsize", "0S\n" + std::to_string(bytes) + " 1\n");
        acct.fx.set_mtime("/home/mbx/mail/" + domain + "/" + login + "/maildirsize", static_cast<time_t>(now));
        acct.chown_tree("/home/mbx");
    }
    json sync(Accounts::Options o = {}) {
        o.event = Accounts::Event::sync;
        auto a = Accounts::manage_email_accounts_db(o);
        EXPECT_TRUE(a.map) << a.error;
        return a.map.value_or(json());
    }

    double now;
    MailAccount acct;
};

TEST_F(EmailAccounts, SyncBuildsTheDatabase) {
    const json db = sync();
    const json& bob = db["mbx.example"]["accounts"]["bob"];
    EXPECT_EQ(bob["diskquota"], 1048576);
    EXPECT_EQ(bob["diskused"], 100);
    EXPECT_EQ(bob["suspended_login"], 0);
    EXPECT_EQ(bob["UUID"].get<std::string>().size(), 36u);
    EXPECT_EQ(db["mbx.example"]["accounts"]["carol"]["suspended_login"], 1) << "lock mark";
    EXPECT_EQ(db["mbx.example"]["account_count"], 2);
    EXPECT_EQ(db["__version"], 3) << "just saved";
    // Two accounts in mbx.example and dave in two.example make 3.
    EXPECT_EQ(acct.read(COUNT), "3");
    EXPECT_EQ(std::filesystem::status(acct.path(DB)).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // The UUID is kept; a fetch that trusts the file answers without __version.
    now += 1;
    auto fetched = Accounts::manage_email_accounts_db(TRUSTED);
    ASSERT_TRUE(fetched.map);
    EXPECT_FALSE(fetched.map->contains("__version"));
    EXPECT_EQ((*fetched.map)["mbx.example"]["accounts"]["bob"]["UUID"], bob["UUID"]);
}

TEST_F(EmailAccounts, AChangeInTheSecondOfTheStampIsRead) {
    // The stamp is a whole second; files changed later in that second are
    // newer than it, however long ago the stamp was taken.
    const auto at = [this](const std::string& file, long ns) {
        const timespec t[2] = {{static_cast<time_t>(now), ns}, {static_cast<time_t>(now), ns}};
        ASSERT_EQ(::utimensat(AT_FDCWD, acct.fx.path("/home/mbx/etc/mbx.example/" + file).c_str(), t, 0), 0);
    };
    at("shadow", 0);
    at("quota", 0);
    sync();
    shadow("mbx.example", "bob:$6$x$y:19000::::::\nerin:$6$x$y:19000::::::\n");
    quota("mbx.example", "bob:2097152\n");
    // With the first sync at 1800000000 and the files now at 1800000000.6, a comparison cut to
    // whole seconds would see them as equal and could keep the old entries. The clock then moves
    // to 1800000001.2, so the stamped second is already over.
    at("shadow", 600'000'000);
    at("quota", 600'000'000);
    now += 1.2;
    const json db = sync();
    EXPECT_TRUE(db["mbx.example"]["accounts"].contains("erin")) << db.dump();
    EXPECT_EQ(db["mbx.example"]["accounts"]["bob"]["diskquota"], 2097152);
}

TEST_F(EmailAccounts, EdgeCases) {
    struct Case {
        const char* what;
        std::function<void(EmailAccounts&)> before;
        Accounts::Options options;
        std::function<void(const Accounts::Answer&, EmailAccounts&)> check;
    };
    const Case cases[] = {
        {"version 2 is rebuilt",
         [](EmailAccounts& t) {
             t.acct.fx.write(DB, R"({"__version":2,"mbx.example":{"accounts":{"ghost":{}}}})");
             t.acct.chown_tree("/home/mbx");
         },
         TRUSTED,
         [](const Accounts::Answer& a, EmailAccounts&) {
             EXPECT_FALSE((*a.map)["mbx.example"]["accounts"].contains("ghost"));
             EXPECT_TRUE((*a.map)["mbx.example"]["accounts"].contains("bob"));
         }},
        {"an empty accounts file drops the domain",
         [](EmailAccounts& t) {
             t.sync();
             t.shadow("two.example", "");
             t.now += 2;
         },
         {},
         [](const Accounts::Answer& a, EmailAccounts&) { EXPECT_FALSE(a.map->contains("two.example")); }},
        {"no_validate does not read the sources",
         [](EmailAccounts& t) {
             t.sync();
             std::filesystem::remove_all(t.acct.path("/home/mbx/etc"));
             t.now += 100;
         },
         TRUSTED,
         [](const Accounts::Answer& a, EmailAccounts&) {
             EXPECT_TRUE((*a.map)["mbx.example"]["accounts"].contains("bob"));
             EXPECT_TRUE(a.map->contains("two.example"));
         }},
        {"synced again within the same second",
         [](EmailAccounts& t) {
             t.sync();
             t.shadow("mbx.example", "bob:x:1::::::\nerin:x:1::::::\n");
             // The file time equals the time of the first sync, so a source exactly as old as the
             // stamp must still be read again: erin appears and carol goes.
             t.acct.fx.set_mtime("/home/mbx/etc/mbx.example/shadow", static_cast<time_t>(t.now));
         },
         {},
         [](const Accounts::Answer& a, EmailAccounts&) {
             EXPECT_TRUE((*a.map)["mbx.example"]["accounts"].contains("erin"));
             EXPECT_FALSE((*a.map)["mbx.example"]["accounts"].contains("carol"));
         }},
        {"no count file while a domain entry lacks its count",
         [](EmailAccounts& t) {
             // The current version keeps this file from being discarded, and matchdomain leaves
             // two.example as it stands, so its missing account_count leaves the overall total
             // unknown.
             t.acct.fx.write(DB, R"({"__version":3,"two.example":{"accounts":{"dave":{}}}})");
             t.acct.chown_tree("/home/mbx");
         },
         with([](auto& o) { o.matchdomain = "mbx.example"; }),
         [](const Accounts::Answer& a, EmailAccounts& t) {
             EXPECT_FALSE(a.map->contains("two.example")) << "the answer is for the one domain";
             EXPECT_FALSE(t.acct.exists(COUNT));
         }},
        {"a regex selects addresses",
         [](EmailAccounts&) {},
         with([](auto& o) { o.regex = "^c.*@mbx\\."; }),
         [](const Accounts::Answer& a, EmailAccounts&) {
             EXPECT_EQ((*a.map)["mbx.example"]["accounts"].size(), 1u);
             EXPECT_TRUE((*a.map)["mbx.example"]["accounts"].contains("carol"));
             EXPECT_TRUE((*a.map)["two.example"]["accounts"].empty());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the database and count file of the row before; a row that needs an earlier sync
        // makes its own.
        std::filesystem::remove_all(acct.path("/home/mbx/.orvane"));
        SetUp();
        c.before(*this);
        auto a = Accounts::manage_email_accounts_db(c.options);
        ASSERT_TRUE(a.map) << a.error;
        c.check(a, *this);
    }
}

TEST_F(EmailAccounts, BadRegexGivesTheErrorAndSetsTheErrorMap) {
    Orvane::OVERROR.clear();
    const auto a = Accounts::manage_email_accounts_db(with([](auto& o) { o.regex = "(unclosed"; }));
    EXPECT_FALSE(a.map);
    EXPECT_NE(a.error.find("(unclosed"), std::string::npos);
    EXPECT_EQ(Orvane::OVERROR["email"], a.error);
}

// A sync that runs out of time while refreshing disk figures keeps the stored 100 and still
// succeeds. The next sync, with time to spare, picks up 500.
TEST_F(EmailAccounts, ExpiredDeadlineKeepsOlderDiskFigures) {
    sync();
    usage("mbx.example", "bob", 500);
    now += Accounts::EMAILTTL + 10;
    usage("mbx.example", "bob", 500);
    int calls = 0;
    // The first two readings give now and later ones lie one second past TIMEOUT, so the deadline
    // expires inside the sync. Changing how often the code reads CLOCK can upset this count.
    Accounts::CLOCK = [&] { return ++calls <= 2 ? now : now + Accounts::TIMEOUT + 1; };
    json db = sync();
    EXPECT_EQ(db["mbx.example"]["accounts"]["bob"]["diskused"], 100);
    Accounts::CLOCK = [&] { return now + 1; };
    db = sync();
    EXPECT_EQ(db["mbx.example"]["accounts"]["bob"]["diskused"], 500);
}

// Twenty processes add one address each to the same database. They share no memory, so an update
// lost between reading and rewriting the file shows up as a missing login.
TEST_F(EmailAccounts, ConcurrentAddsAreAllKept) {
    sync();
    std::vector<pid_t> kids;
    for (int i = 0; i < 20; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            Accounts::Options o;
            o.event = Accounts::Event::add;
            o.email = "user" + std::to_string(i) + "@mbx.example";
            o.quota = 1024;
            const auto a = Accounts::manage_email_accounts_db(o);
            // _exit skips destructors and the rest of the gtest run, so a child does not tear down
            // the fixture its parent still uses.
            _exit(a.map ? 0 : 1);
        }
        kids.push_back(pid);
    }
    for (pid_t pid : kids) {
        int st = 0;
        ASSERT_EQ(waitpid(pid, &st, 0), pid);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
    const auto a = Accounts::manage_email_accounts_db(TRUSTED);
    ASSERT_TRUE(a.map);
    int added = 0;
    for (const auto& [login, _] : (*a.map)["mbx.example"]["accounts"].items()) added += login.rfind("user", 0) == 0;
    EXPECT_EQ(added, 20);
    // bob and carol plus the 20 added.
    EXPECT_EQ((*a.map)["mbx.example"]["account_count"], 22);
}

TEST_F(EmailAccounts, CountsRefuseTheSuperuser) {
    sync();
    EXPECT_THROW(Orvane::Email::Count::count_pops(), Orvane::Exception::Error);
    EXPECT_TRUE(orvane_test::AccountsFixture::run_as(mail_test::MBX_UID, mail_test::MBX_GID, [] {
        return Orvane::Email::Count::count_pops() == 3 && Orvane::Email::Count::count_pops_by_domain("two.example") == 1;
    }));
}

// The arguments are the stored stamps, the earliest and latest stamp allowed, and the wanted
// entries with their source's time, or nullopt for none. In the first call a is 100, within 40 to
// 200 and not older than 90, and b is 50, within the same range, so the answer is 1.
TEST(EmailAccountsCache, CanSkipSync) {
    namespace Cache = Orvane::Email::Accounts::Cache;
    const json e{{"a", 100}, {"b", 50}};
    EXPECT_EQ(Cache::can_skip_sync(e, 40, 200, {{"a", 90}, {"b", std::nullopt}}), 1);
    EXPECT_EQ(Cache::can_skip_sync(e, 40, 200, {{"a", 101}}), 0) << "older than its source";
    EXPECT_EQ(Cache::can_skip_sync(e, 60, 200, {{"b", std::nullopt}}), 0) << "earlier than the earliest";
    EXPECT_EQ(Cache::can_skip_sync(e, 40, 99, {{"a", std::nullopt}}), 0) << "later than the latest";
    EXPECT_EQ(Cache::can_skip_sync(e, 0, 200, {{"c", std::nullopt}}), 0) << "missing";
}

}  // namespace
