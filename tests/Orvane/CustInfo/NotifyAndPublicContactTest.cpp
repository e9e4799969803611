/*
 * Follows a contact change from the decision to notify, through the privileged helper, to the
 * notice in the spool, and checks the public contact details of resellers. The first tests feed
 * the decision functions directly; the later ones save as bob in a child process and read the
 * spool in the parent once the save has returned. Tests that use the helper register its handlers
 * before starting it. Hooks and the field model are process-wide, so the tests that change them
 * put them back at the end. The public contact tests write small JSON files and check fallback and
 * cleaning.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "Orvane/AdminBin.hpp"
#include "Orvane/CachedDataStore.hpp"
#include "Orvane/ConfigFiles.hpp"
#include "Orvane/Config/OvConfGuard.hpp"
#include "Orvane/ContactInfo/Notify.hpp"
#include "Orvane/CustInfo/Hooks.hpp"
#include "Orvane/CustInfo/Impl.hpp"
#include "Orvane/CustInfo/Model.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/LoadFile.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PublicContact.hpp"
#include "Orvane/Value.hpp"
#include "platform/Orvane/CustInfo/AdminHandlers.hpp"
#include "platform/Orvane/Notify/Spool.hpp"
#include "platform/Orvane/Team/ConfigFile.hpp"
#include "tests/support/AccountsFixture.hpp"
#include "tests/support/WrapdFixture.hpp"

namespace {

using orvane_test::AccountsFixture;
using nlohmann::json;
namespace Notify = Orvane::ContactInfo::Notify;
namespace PublicContact = Orvane::PublicContact;

TEST(ContactChangeNotice, DeltaTable) {
    constexpr int CHANGE = Notify::NOTIFY_ON_CHANGE, DISABLE = Notify::NOTIFY_ON_DISABLE;
    struct Case {
        std::optional<int> pref;
        json before, after;
        bool notified;
    };
    // With NOTIFY_ON_CHANGE a notice needs an old value that is not empty and a new one that
    // differs, so setting an address for the first time stays silent. With NOTIFY_ON_DISABLE just
    // the step from on to off counts, whether the switch is a number or text: 1 to 0 and "1" to
    // "0" both notify, while 0 to 1 does not.
    const Case cases[] = {
        {CHANGE, "a@example.com", "", true},               // cleared
        {CHANGE, "", "a@example.com", false},              // set for the first time
        {CHANGE, "a@example.com", "b@example.com", true},  // changed
        {CHANGE, "a@example.com", "a@example.com", false},
        {DISABLE, 1, 0, true},                             // a guarded switch goes off
        {DISABLE, 0, 1, false},
        {DISABLE, "a@example.com", "b@example.com", false},
        {DISABLE, "1", "0", true},
        {std::nullopt, "a@example.com", "", false},        // no preference
        {CHANGE, json(), json(), false},
    };
    for (const auto& c : cases) {
        auto d = Notify::get_notification_delta(c.pref, c.before, c.after);
        EXPECT_EQ(d.has_value(), c.notified) << c.before << " -> " << c.after;
        if (d) {
            EXPECT_EQ((*d)["preference"], *c.pref);
            // current_value holds the value from before the change, as text: for the step from 1
            // to 0 it is "1".
            EXPECT_EQ((*d)["current_value"], Orvane::Value::to_text(c.before));
        }
    }
}

TEST(ContactChangeNotice, PreferencesFromTheRecord) {
    // One address switch covers both address fields. A guard that is on yields two entries, the
    // guarded switch and the guard itself, so turning off the guard is noticed too. The login
    // guard is 0 and yields none.
    auto prefs = Notify::get_notification_preference_from_contact_data(
        {{"notify_contact_address_change", 1}, {"notify_password_change_notification_disabled", "1"},
         {"notify_account_login_notification_disabled", 0}});
    const std::map<std::string, int> want = {
        {"CONTACTEMAIL", Notify::NOTIFY_ON_CHANGE},
        {"CONTACTEMAIL2", Notify::NOTIFY_ON_CHANGE},
        {"notify_password_change", Notify::NOTIFY_ON_DISABLE},
        {"notify_password_change_notification_disabled", Notify::NOTIFY_ON_DISABLE},
    };
    EXPECT_EQ(prefs, want);
}

// A mail user's save with a change the user asked to hear about: one notice
// in the spool, sent by the privileged helper; the follow-up is recorded.
TEST(ContactChangeNotice, MailUserChangeBecomesOneSpooledNotice) {
    AccountsFixture fx;
    constexpr uid_t BOB = 4400;
    fx.add_user(AccountsFixture::User::named("bob", BOB, "bob.example"));
    fx.mkdir("/home/bob/mail");
    fx.mkdir("/home/bob/mail/bob.example");
    fx.mkdir("/home/bob/mail/bob.example/alice");
    fx.write(Orvane::ConfigFiles::orvane_config_file, "bulwark_enabled=1\n");
    Orvane::Config::OvConfGuard::clearcache();
    Orvane::CustInfo::Model::clear_cache();
    Orvane::CustInfo::Hooks::Hooks h;
    h.hasfeature = [](const std::string&) { return 1; };
    Orvane::CustInfo::Hooks::set(h);
    Orvane::CustInfo::AdminHandlers::register_handlers();
    orvane_test::WrapdFixture wrapd;
    wrapd.start();

    // The lambda runs in a child, so REMOTE_ADDR is set for the save alone and the test process
    // keeps its own environment. It has to be there before the save, because the notice carries it
    // as source_ip_address.
    auto save = [](json data) {
        return AccountsFixture::run_as(BOB, BOB, [data] {
            ::setenv("REMOTE_ADDR", "192.0.2.7", 1);
            Orvane::CustInfo::Impl::Options o;
            o.appname = "orvane";
            o.ovuser = "bob";
            o.ovhomedir = "/home/bob";
            o.username = "alice@bob.example";
            o.data = data;
            return Orvane::CustInfo::Impl::save(o).has_value();
        });
    };
    // Sets the starting address and asks for change notices in the same save. The next save relies
    // on both being stored.
    ASSERT_TRUE(save({{"email", "old@example.com"}, {"notify_contact_address_change", "1"}}));
    EXPECT_TRUE(Orvane::Notify::Spool::read_all().empty());  // the first address is no change
    // Two fields change here, but just the address may show up in the notice: the login switch
    // goes off without its guard having been set.
    ASSERT_TRUE(save({{"email", "new@example.com"}, {"notify_account_login", "0"}}));

    const auto notices = Orvane::Notify::Spool::read_all();
    ASSERT_EQ(notices.size(), 1u);
    const json& args = notices[0]["constructor_args"];
    EXPECT_EQ(notices[0]["class"], Notify::NOTIFICATION_CLASS);
    EXPECT_EQ(args["username"], "alice@bob.example");
    EXPECT_EQ(args["source_ip_address"], "192.0.2.7");
    // The pair is ordered old, then new.
    EXPECT_EQ(args["email_changes"], (json{{"primary", {"old@example.com", "new@example.com"}}}));
    EXPECT_EQ(args["notifications"], json::array());  // login notices were not guarded
    EXPECT_EQ(args["is_team_user"], 0);

    const std::string followups = *Orvane::LoadFile::load_if_exists(
        Orvane::Paths::resolve(Orvane::CustInfo::AdminHandlers::FOLLOWUP_LOG));
    // These searches match the log's compact JSON, with no blank after the colon.
    EXPECT_NE(followups.find("\"user\":\"alice@bob.example\""), std::string::npos);
    EXPECT_NE(followups.find("\"account\":\"bob\""), std::string::npos);
    // A plain TEST has no TearDown, so hooks and the field model are put back by hand for the
    // tests that follow.
    Orvane::CustInfo::Hooks::reset();
    Orvane::CustInfo::Model::clear_cache();
}

// A team user's guarded switch going off: the notice goes to the team user's
// own addresses, sent through the helper's call.
TEST(ContactChangeNotice, TeamUserNoticeGoesToItsAddresses) {
    AccountsFixture fx;
    constexpr uid_t BOB = 4403;
    fx.add_user(AccountsFixture::User::named("bob", BOB, "bob.example"));
    fx.write(Orvane::ConfigFiles::orvane_config_file, "bulwark_enabled=1\n");
    Orvane::Config::OvConfGuard::clearcache();
    Orvane::CustInfo::Model::clear_cache();
    // The contact address is given to the team, not to a contact record; to_addresses below must
    // come from here. The team file is then handed to bob, under whose id the saves run.
    Orvane::Team::ConfigFile::add_team_user("bob", "carol", {{"contact_email", "carol@example.com"}});
    ::chown(Orvane::Team::ConfigFile::config_path("bob").c_str(), BOB, BOB);
    Orvane::CustInfo::Hooks::Hooks h;
    h.hasfeature = [](const std::string&) { return 1; };
    Orvane::CustInfo::Hooks::set(h);
    Orvane::CustInfo::AdminHandlers::register_handlers();
    orvane_test::WrapdFixture wrapd;
    wrapd.start();

    // The team variables make this save one for carol and not for bob. They are set in the child
    // and end with it.
    auto save = [](json data) {
        return AccountsFixture::run_as(BOB, BOB, [data] {
            ::setenv("TEAM_USER", "carol", 1);
            ::setenv("TEAM_OWNER", "bob", 1);
            ::setenv("TEAM_LOGIN_DOMAIN", "bob.example", 1);
            Orvane::CustInfo::Impl::Options o;
            o.appname = "orvane";
            o.ovuser = "bob";
            o.ovhomedir = "/home/bob";
            o.username = "carol@bob.example";
            o.data = data;
            return Orvane::CustInfo::Impl::save(o).has_value();
        });
    };
    // Turns on the switch together with its guard, which is no reason for a notice. The guard has
    // to be stored by this save, since the next one submits the switch alone and relies on the
    // recorded preference.
    ASSERT_TRUE(save({{"notify_account_login", "1"}, {"notify_account_login_notification_disabled", "1"}}));
    EXPECT_TRUE(Orvane::Notify::Spool::read_all().empty());
    ASSERT_TRUE(save({{"notify_account_login", "0"}}));
    const auto notices = Orvane::Notify::Spool::read_all();
    ASSERT_EQ(notices.size(), 1u);
    const json& args = notices[0]["constructor_args"];
    EXPECT_EQ(args["username"], "carol@bob.example");
    // With one contact address on file the list has one entry; no empty second address is added.
    EXPECT_EQ(args["to_addresses"], json::array({"carol@example.com"}));
    EXPECT_EQ(args["notifications"], json::array({"notify_account_login"}));
    EXPECT_EQ(args["is_team_user"], 1);
    Orvane::CustInfo::Hooks::reset();
    Orvane::CustInfo::Model::clear_cache();
}

TEST(ContactChangeNotice, HelperRefusesUsersOfOtherAccounts) {
    AccountsFixture fx;
    fx.add_user(AccountsFixture::User::named("bob", 4401, "bob.example"));
    fx.add_user(AccountsFixture::User::named("eve", 4402, "eve.example"));
    Orvane::CustInfo::AdminHandlers::register_handlers();
    orvane_test::WrapdFixture wrapd;
    wrapd.start();
    // eve's process asks for a notice to a mail user of bob's domain. The child returns true once
    // the call comes back, so the refusal is seen in the spool, which must stay empty.
    ASSERT_TRUE(AccountsFixture::run_as(4402, 4402, [] {
        Orvane::AdminBin::adminstor("contactinfo", "NOTIFY_CHANGE",
                                    {{"user", "alice@bob.example"}, {"notifications", {{"CONTACTEMAIL", {}}}}});
        return true;
    }));
    EXPECT_TRUE(Orvane::Notify::Spool::read_all().empty());
}

class PublicContactTest : public ::testing::Test {
protected:
    // The user name is joined straight onto _BASEDIR(), so that path has to end in a slash.
    // Calling this again for the same user replaces the earlier details.
    void details(const std::string& user, const std::string& text) {
        fx.mkdir(PublicContact::_BASEDIR());
        fx.write(PublicContact::_BASEDIR() + user, text);
    }
    AccountsFixture fx;
};

TEST_F(PublicContactTest, ResellerFallsBackToTheSuperuserOnce) {
    EXPECT_EQ(PublicContact::get("root"), (json{{"name", ""}, {"url", ""}}));  // no loop without any file
    details("root", R"({"name": "Host Co", "url": "https://host.example"})");
    // Fallback works on the record as a whole. With both fields empty, res gets root's name and
    // url; with just a url of its own, it keeps that url and an empty name instead of borrowing
    // "Host Co".
    details("res", R"({"name": "", "url": ""})");
    EXPECT_EQ(PublicContact::get("res"), (json{{"name", "Host Co"}, {"url", "https://host.example"}}));
    details("res", R"({"url": "https://res.example"})");
    EXPECT_EQ(PublicContact::get("res"), (json{{"name", ""}, {"url", "https://res.example"}}));
    // get_json_sr does not fall back: a user without a file gives an empty string, even though
    // root has details.
    EXPECT_EQ(PublicContact::get_json_sr("nobody"), "");
}

TEST_F(PublicContactTest, BadNamesAndMalformedFiles) {
    details("root", R"({"name": "Host Co", "url": "https://host.example"})");
    // The name becomes part of a file path, so a slash, dot-dot or an empty name raises an error
    // before any fallback.
    for (const char* bad : {"a/b", "..", ""})
        EXPECT_THROW(PublicContact::get(bad), Orvane::Exception::Error) << bad;
    details("broken", "{not json");
    EXPECT_EQ(PublicContact::get("broken")["name"], "Host Co");  // logged, counts as no details
    // This parses as JSON but is not an object, and is treated like a file that does not parse.
    details("list", "[1, 2]");
    EXPECT_EQ(PublicContact::get("list")["name"], "Host Co");
}

TEST_F(PublicContactTest, SanitizeTable) {
    struct Case {
        json in;
        const char* name;
        const char* url;
    };
    const Case cases[] = {
        {{{"url", "https://x.example"}}, "https://x.example", "https://x.example"},
        {{{"name", "X"}, {"url", "example.com"}}, "X", "http://example.com"},
        {{{"name", "X"}, {"url", "help@x.example"}}, "X", "mailto:help@x.example"},
        {{{"name", "X"}, {"url", "MAILTO:help@x.example"}}, "X", "MAILTO:help@x.example"},
        {{{"name", "X"}, {"url", "HTTPS://x.example"}}, "X", "HTTPS://x.example"},
        {{{"name", "X"}, {"url", "httpx:alert(1)"}}, "X", "https://host.example"},
        {{{"name", "X"}, {"url", "javascript:alert(1)"}}, "X", "http://javascript:alert(1)"},
        {json::object(), "https://host.example", "https://host.example"},
        {{{"name", "<b>"}, {"url", ""}}, "<b>", "https://host.example"},
    };
    for (const auto& c : cases) {
        // sanitize_details changes its argument in place, so each row works on a copy and c.in
        // stays intact for the failure message.
        json d = c.in;
        PublicContact::sanitize_details(d, "host.example");
        EXPECT_EQ(d["name"], c.name) << c.in;
        EXPECT_EQ(d["url"], c.url) << c.in;
    }
    json d = {{"name", "<b>&"}, {"url", "https://x.example/?a=1&b=2"}};
    // Encoding is off by default, as the "<b>" row above shows. When asked for, it covers both
    // name and url, so the ampersand in the query becomes &amp; as well.
    PublicContact::sanitize_details(d, "host.example", {.encode_for_html = true});
    EXPECT_EQ(d["name"], "&lt;b&gt;&amp;");
    EXPECT_EQ(d["url"], "https://x.example/?a=1&amp;b=2");
    // A null json differs from the empty object in the table: the object is filled with defaults,
    // while null counts as a missing parameter, as does an empty host.
    json none;
    EXPECT_THROW(PublicContact::sanitize_details(none, "host.example"), Orvane::Exception::MissingParameter);
    EXPECT_THROW(PublicContact::sanitize_details(d, ""), Orvane::Exception::MissingParameter);
}

}  // namespace
