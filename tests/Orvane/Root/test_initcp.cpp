/*
 * Calls initcp() against a fixture system of four accounts and checks the process-wide globals it
 * leaves behind: names, home directory, account data, feature answers and configuration. The
 * fixture clears those globals and the hook tables before and after each of its tests, because
 * they would otherwise carry over into the next one. Checks that depend on the effective user run
 * through AccountsFixture::run_as(), which hands a single bool back to the test. The last two
 * tests use no fixture; they cover the shared error table and the locale of a team user, with the
 * team module replaced by a stub.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "Orvane/Config/LoadOvConf.hpp"
#include "Orvane/Form/Hooks.hpp"
#include "Orvane/GlobalCache.hpp"
#include "Orvane/Locale.hpp"
#include "Orvane/Locale/Utils/User.hpp"
#include "Orvane/Orvane.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Team/Config.hpp"
#include "Orvane/Team/Constants.hpp"
#include "Orvane/Wrap.hpp"
#include "tests/support/AccountsFixture.hpp"

using orvane_test::AccountsFixture;
using nlohmann::json;

namespace {

constexpr uid_t ALICE_UID = 2101;
constexpr uid_t BOB_UID = 2102;

class InitcpTest : public ::testing::Test {
protected:
    // The environment is saved before anything else, since initcp() rewrites USER, HOME and TMPDIR
    // in the process that calls it. The request variables are removed so that a test which sets
    // none of them starts as a plain root login.
    void SetUp() override {
        for (const char* name : {"USER", "HOME", "TMPDIR"})
            if (const char* v = std::getenv(name)) saved_env[name] = v;
        ::unsetenv("REMOTE_USER");
        ::unsetenv("TEAM_USER");
        ::unsetenv("OVSESSIONTHEME");
        Orvane::App::appname.clear();
        Orvane::_reset_globals();
        Orvane::Form::Hooks::reset();
        fx.write("/var/orvane/orvane.config", "server_locale=de\n");
        fx.write("/var/orvane/server_locale", "de\n");

        auto alice = AccountsFixture::User::named("alice", ALICE_UID, "alice.example");
        alice.domains = {"second.example"};
        // Each value leads to a different amendment that a test checks later: "unlimited" becomes
        // "0", "gold<script>" is cleaned to "goldscript", the theme "retro" gives way to "basic",
        // and the empty LOCALE is filled with the server's "de".
        alice.data = {{"BWLIMIT", "unlimited"}, {"MAX_TEAM_USERS", "12"}, {"FEATURELIST", "gold<script>"},
                      {"FEATURE-FTP", "1"}, {"DEMO", "1"}, {"RS", "retro"}, {"LOCALE", ""}};
        fx.add_user(alice);
        // Stored under the cleaned name, so its features reach alice only if the name is cleaned
        // before the list is looked up. Here ftp is "0" while alice's own key says "1", which
        // shows who wins; email comes from the list alone.
        fx.write_featurelist("goldscript", {{"ftp", "0"}, {"email", "1"}});
        fx.add_user(AccountsFixture::User::named("bob", BOB_UID, "bob.example"));

        // A reseller without account data.
        auto res = AccountsFixture::User::named("res", 2103);
        res.account_data = false;
        fx.add_user(res);
        // This line makes res a reseller. The account lost also has no account data but is not
        // named here, and that difference decides whether initcp() accepts it.
        fx.write("/var/orvane/resellers", "res:all\n");
        auto lost = AccountsFixture::User::named("lost", 2104);
        lost.account_data = false;
        fx.add_user(lost);
    }
    // A variable absent from saved_env was not set when the test began, so it is removed again
    // rather than set to an empty string.
    void TearDown() override {
        for (const char* name : {"USER", "HOME", "TMPDIR"}) {
            auto it = saved_env.find(name);
            if (it == saved_env.end())
                ::unsetenv(name);
            else
                ::setenv(name, it->second.c_str(), 1);
        }
        Orvane::_reset_globals();
        Orvane::Form::Hooks::reset();
        Orvane::App::appname.clear();
    }
    std::map<std::string, std::string> saved_env;
    AccountsFixture fx;
};

// Checks made in a child: each failed one is reported on standard error.
struct ChildChecks {
    bool ok = true;
    // A failed gtest expectation would be recorded only in the child's memory, so the child
    // reduces its checks to one bool and prints the name of each failure.
    void operator()(bool cond, const char* what) {
        if (!cond) std::fprintf(stderr, "child check failed: %s\n", what);
        // Once false, ok stays false: a later check that passes cannot hide an earlier failure.
        ok = ok && cond;
    }
};

TEST_F(InitcpTest, FillsTheGlobalsForAnAccount) {
    // Run as the account itself, as the contact lookup and the password
    // change do.
    const bool ok = AccountsFixture::run_as(ALICE_UID, ALICE_UID, [] {
        Orvane::initcp("alice");
        ChildChecks check;
        check(Orvane::initcp_has_run(), "initcp has run");
        check(Orvane::user == "alice" && Orvane::authuser == "alice" && !Orvane::rootlogin, "names");
        check(Orvane::homedir.get() == "/home/alice", "homedir");
        check(Orvane::USERDATA.uid == ALICE_UID && Orvane::USERDATA.pass == "x", "password entry without hash");
        check(std::string(std::getenv("USER")) == "alice" && std::string(std::getenv("HOME")) == "/home/alice" &&
                  std::string(std::getenv("TMPDIR")) == "/home/alice/tmp",
              "environment");
        // Amended account data.
        const json& d = Orvane::OVDATA;
        check(d["BWLIMIT"] == "0" && d["DNS"] == "alice.example", "BWLIMIT and DNS");
        check(d["FEATURELIST"] == "goldscript", "feature list cleaned");
        // The main domain comes first, followed by the additional ones from the account's record.
        check(Orvane::DOMAINS == std::vector<std::string>{"alice.example", "second.example"}, "DOMAINS");
        check(Orvane::Team::Constants::MAX_TEAM_USERS == 12, "team-user limit");
        // The feature list's keys are added; the account's own key stays.
        check(d.value("FEATURE-EMAIL", "") == "1" && d.value("FEATURE-FTP", "") == "1", "features");
        // A retired theme gives the default one; a missing locale is filled.
        check(d["RS"] == "basic", "theme");
        check(d["LOCALE"] == "de", "locale");
        // The hook tables read the globals now.
        const auto& form = Orvane::Form::Hooks::get();
        check(form.username() == "alice" && form.homedir() == "/home/alice" && form.is_demo_account(), "form hooks");
        const auto account = Orvane::Locale::inputs().account_data();
        check(account && account->user == "alice" && account->locale == "de", "locale inputs");
        return check.ok;
    });
    EXPECT_TRUE(ok);
}

TEST_F(InitcpTest, AuthuserAndHostFromTheRequest) {
    ::setenv("REMOTE_USER", "bob", 1);
    ::setenv("HTTP_HOST", "panel.example:2083", 1);
    // Without an argument the account comes from REMOTE_USER, so user and authuser agree. The
    // later call with "alice" changes user alone; authuser still names who logged in. The port in
    // HTTP_HOST is cut off, which turns "panel.example:2083" into "panel.example".
    Orvane::initcp();
    EXPECT_EQ(Orvane::user, "bob");
    EXPECT_EQ(Orvane::authuser, "bob");
    EXPECT_EQ(Orvane::httphost, "panel.example");
    // Root acting for an account works in the account's home.
    EXPECT_EQ(Orvane::homedir.get(), "/home/bob");
    Orvane::initcp("alice");
    EXPECT_EQ(Orvane::user, "alice");
    EXPECT_EQ(Orvane::authuser, "bob");
    ::unsetenv("REMOTE_USER");
    ::unsetenv("HTTP_HOST");
}

TEST_F(InitcpTest, ResellerMayLackAccountDataOthersMayNot) {
    Orvane::initcp("res");
    EXPECT_TRUE(Orvane::OVDATA.is_object());
    EXPECT_FALSE(Orvane::OVDATA.contains("DOMAIN"));
    EXPECT_TRUE(Orvane::isreseller.get());

    EXPECT_THROW(Orvane::initcp("lost"), Orvane::Exception::Generic);
    // The call for res went through just before, so this also checks that a failing call does not
    // leave the flag set by an earlier one.
    EXPECT_FALSE(Orvane::initcp_has_run());
}

TEST_F(InitcpTest, NameWithoutPasswordEntryThrows) {
    const bool ok = AccountsFixture::run_as(ALICE_UID, ALICE_UID, [] {
        // Both the exception's class and the account name in its text must match. A call that
        // returns normally falls through to false, so a missing exception fails the test as well.
        try {
            Orvane::initcp("nosuchuser");
        } catch (const Orvane::Exception::Error& e) {
            return e.isa("Generic") && std::string(e.what()).find("nosuchuser") != std::string::npos;
        }
        return false;
    });
    EXPECT_TRUE(ok);
}

TEST_F(InitcpTest, RootLoginHasEmptyDataAndFewFeatures) {
    // With no argument and REMOTE_USER removed by SetUp, there is no account to load: user stays
    // empty and rootlogin is set. An empty feature name still counts as available.
    Orvane::initcp();
    EXPECT_EQ(Orvane::user, "");
    EXPECT_TRUE(Orvane::rootlogin);
    EXPECT_TRUE(Orvane::OVDATA.empty() || !Orvane::OVDATA.contains("DOMAIN"));
    EXPECT_EQ(Orvane::hasfeature("STYLE"), 1);
    EXPECT_EQ(Orvane::hasfeature("email"), 0);
    EXPECT_EQ(Orvane::hasfeature(""), 1);
}

TEST_F(InitcpTest, HasfeatureDecidesByCustomDataAndGlobalFlag) {
    // Once this file exists, a feature in neither list is refused, as zoneedit shows. One under
    // always_on is granted without any key in the account data.
    fx.write("/var/orvane/features/custom_features.yaml",
             "configurable: [email, ftp, spamassassin]\nalways_on: [webmail]\n");
    Orvane::initcp("alice");
    // Gives alice the account's half of the condition, so the 0 expected for spamassassin below
    // can come only from the missing global flag.
    Orvane::OVDATA["FEATURE-SPAMASSASSIN"] = "1";
    Orvane::GlobalCache::clearcache();
    struct Row {
        const char* feature;
        int expected;
    };
    const Row rows[] = {
        {"webmail", 1},       // always on, whatever the data says
        {"zoneedit", 0},      // custom file present, feature not available
        {"email", 1},         // account data (feature list)
        {"ftp", 1},           // account data's own key
        {"spamassassin", 0},  // needs the global flag, which is missing
    };
    for (const auto& r : rows) EXPECT_EQ(Orvane::hasfeature(r.feature), r.expected) << r.feature;

    // The account data is consulted on every call: changing the key in place turns the answer for
    // ftp from 1 to 0 without another initcp().
    Orvane::OVDATA["FEATURE-FTP"] = "0";
    EXPECT_EQ(Orvane::hasfeature("ftp"), 0);
    fx.write("/var/orvane/global_cache/orvane.json", R"({"data":{"has_spam_filter":1}})");
    fx.set_mtime("/var/orvane/global_cache/orvane.json", std::time(nullptr) + 10);
    // Dropped after the file is written, so the next question is answered from the new content and
    // not from what was cached while the file was missing.
    Orvane::GlobalCache::clearcache();
    EXPECT_EQ(Orvane::hasfeature("spamassassin"), 1);
    // Keeps the has_spam_filter flag just loaded from reaching later tests.
    Orvane::GlobalCache::clearcache();
}

TEST_F(InitcpTest, HomeDirTieFollowsTheEffectiveUser) {
    // Root is required, because run_as() below has to switch this process's child to bob's uid.
    ASSERT_EQ(::getuid(), 0u);
    Orvane::initcp("alice");
    ASSERT_TRUE(Orvane::homedir.is_tied());
    EXPECT_EQ(Orvane::homedir.get(), "/home/alice");
    // The child inherits user == "alice" from the parent, yet gets bob's home: while tied, homedir
    // follows the effective uid instead of the account that was loaded.
    const bool ok = AccountsFixture::run_as(BOB_UID, BOB_UID, [] { return Orvane::homedir.get() == "/home/bob"; });
    EXPECT_TRUE(ok);
    // Stored values belong to the id they were stored under.
    Orvane::homedir = "/somewhere";
    EXPECT_EQ(Orvane::homedir.get(), "/somewhere");
}

TEST_F(InitcpTest, ConfIsLazyAndItsOwnCopy) {
    EXPECT_FALSE(Orvane::CONF.is_loaded());
    // Asking the locale inputs for a setting does not load the configuration; they answer only
    // after something else has. The first text() call is what loads it.
    EXPECT_FALSE(Orvane::Locale::inputs().server_setting("server_locale"));
    EXPECT_EQ(Orvane::CONF.text("server_locale"), "de");
    EXPECT_TRUE(Orvane::CONF.is_loaded());
    EXPECT_EQ(Orvane::Locale::inputs().server_setting("server_locale"), std::optional<std::string>("de"));
    Orvane::CONF.set("server_locale", "fr");
    EXPECT_EQ(Orvane::CONF.text("server_locale"), "fr");
    // The change to "fr" stays inside CONF. The loader's shared data still says "de", so other
    // readers of the configuration are not affected by set(), erase() or clear().
    EXPECT_EQ(Orvane::Config::LoadOvConf::loadovconf_not_copy().value("server_locale", ""), "de");
    EXPECT_TRUE(Orvane::CONF.erase("server_locale"));
    EXPECT_FALSE(Orvane::CONF.contains("server_locale"));
    Orvane::CONF.clear();
    EXPECT_TRUE(Orvane::CONF.data().empty());
}

TEST(PackageRoot, SetApiErrorAndTheWrapperShareOVERROR) {
    Orvane::OVERROR.clear();
    // The key in OVERROR is derived from the module name: "Orvane::Email::Accounts" is filed under
    // "email", while the plain "ftp" is used as it is. The return value is 0, and an empty message
    // is replaced by DEFAULT_API_ERROR.
    EXPECT_EQ(Orvane::set_api_error("No such mailbox.", "Orvane::Email::Accounts"), 0);
    EXPECT_EQ(Orvane::OVERROR["email"], "No such mailbox.");
    Orvane::set_api_error("", "ftp");
    EXPECT_EQ(Orvane::OVERROR["ftp"], Orvane::DEFAULT_API_ERROR);
    // The wrapper takes its key from context, so context has to be set before the error is
    // recorded.
    Orvane::context = "mycontext";
    Orvane::Wrap::record_error("denied");
    EXPECT_EQ(Orvane::OVERROR["mycontext"], "denied");
    // No fixture resets the globals for this test, so it clears them itself.
    Orvane::context.clear();
    Orvane::OVERROR.clear();
}

TEST(PackageRoot, TeamUserLocale) {
    using Orvane::Registry::Override;
    {
        // Acts as if the team module were not installed. The inner scope ends this override before
        // the stub for the same module is put in place.
        auto none = Override::missing("Orvane::Team::Config");
        EXPECT_FALSE(Orvane::Locale::Utils::User::get_team_user_locale("alice", "sam"));
    }
    Orvane::Team::ConfigInterface team;
    // The stub has three outcomes: a record for sam, a damaged file for broken and NotFound for
    // anyone else. Both kinds of exception must come back from get_team_user_locale() as an empty
    // optional instead of reaching its caller.
    team.get_team_user = [](const std::string& owner, const std::string& name) -> json {
        if (name == "sam") return {{"locale", "fr"}, {"contact_email", "sam@example.com"}};
        if (name == "broken") throw Orvane::Exception::Generic("The team file is damaged.");
        throw Orvane::Team::Config::NotFound({{"owner", owner}, {"team_user", name}});
    };
    team.set_password = [](const std::string&, const std::string&, const std::string&) {};
    Override with({"Orvane::Team::Config", {}, {}, team});
    EXPECT_EQ(Orvane::Locale::Utils::User::get_team_user_locale("alice", "sam"), std::optional<std::string>("fr"));
    EXPECT_FALSE(Orvane::Locale::Utils::User::get_team_user_locale("alice", "kim"));
    EXPECT_FALSE(Orvane::Locale::Utils::User::get_team_user_locale("alice", "broken"));
}

}  // namespace
