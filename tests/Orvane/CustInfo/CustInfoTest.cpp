/*
 * Exercises reading and saving contact details for the account itself, its mail users and its team
 * users. The fixture builds an account tree, installs hooks and writes settings; most tests then
 * call Impl in a child process running as bob, so that file ownership and permissions count. The
 * child hands back a single bool, while the parent can look at the written record from outside.
 * Settings, the field model and stored records are cached, so a test that changes one of them has
 * to clear the matching cache before reading again.
 */
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "Orvane/CachedDataStore.hpp"
#include "Orvane/ContactInfo/Challenge/Hooks.hpp"
#include "Orvane/ConfigFiles.hpp"
#include "Orvane/Config/OvConfGuard.hpp"
#include "Orvane/CustInfo/Hooks.hpp"
#include "Orvane/CustInfo/Impl.hpp"
#include "Orvane/CustInfo/Model.hpp"
#include "Orvane/CustInfo/Util.hpp"
#include "Orvane/CustInfo/Validate.hpp"
#include "Orvane/Orvane.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Team/Config.hpp"
#include "Orvane/Value.hpp"
#include "platform/Orvane/Team/ConfigFile.hpp"
#include "tests/support/AccountsFixture.hpp"

namespace {

using orvane_test::AccountsFixture;
using nlohmann::json;
namespace Model = Orvane::CustInfo::Model;
namespace Util = Orvane::CustInfo::Util;
namespace Impl = Orvane::CustInfo::Impl;

constexpr uid_t BOB = 4300;
const char* const HOME = "/home/bob";
const char* const MAILBOX = "alice@bob.example";

// Keeps the setuid, setgid and sticky bits along with the permissions. A failed stat gives 0,
// which equals none of the modes expected in these tests, so a missing path fails the comparison.
mode_t mode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sets (or, with nullptr, unsets) environment variables for one scope.
class ScopedEnv {
public:
    // Copies the old value before setting the new one, because the pointer from getenv may not
    // survive setenv. A variable that was unset is kept as nullopt, so the destructor unsets it
    // again instead of leaving an empty string. Give each name once: restoring runs in list order,
    // so a repeated name would end with the value of its first entry.
    ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> vars) {
        for (auto [name, value] : vars) {
            const char* old = std::getenv(name);
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            value ? ::setenv(name, value, 1) : ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        for (auto& [name, value] : saved_) value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class ContactInfo : public ::testing::Test {
protected:
    void SetUp() override {
        auto bob = AccountsFixture::User::named("bob", BOB, "bob.example");
        bob.data = {{"CONTACTEMAIL", "bob@example.com"}, {"CONTACTEMAIL2", "bob2@example.com"}};
        fx.add_user(bob);
        fx.mkdir("/home/bob/mail");
        fx.mkdir("/home/bob/mail/bob.example");
        fx.mkdir("/home/bob/mail/bob.example/alice");
        settings("bulwark_enabled=1\nbandwidth_limit_notifications=1\ntwofactorauth_enabled=1\n");
        Orvane::CustInfo::Hooks::Hooks h;
        h.hasfeature = [](const std::string&) { return 1; };
        h.current_user = [] { return std::string("bob"); };
        Orvane::CustInfo::Hooks::set(h);
    }
    // Hooks and caches belong to the process, not to the test object, and would carry over into
    // the next test.
    void TearDown() override {
        Orvane::CustInfo::Hooks::reset();
        Model::clear_cache();
        Orvane::CachedDataStore::clear_cache();
    }
    // Replaces the whole settings text, so a switch left out counts as not set. The file is
    // written first and the caches are dropped afterwards; the model cache goes too, because the
    // active fields are derived from the settings.
    void settings(const std::string& text) {
        fx.write(Orvane::ConfigFiles::orvane_config_file, text);
        // Settings written within one second of the last would be served
        // from its JSON cache.
        std::filesystem::remove(Orvane::ConfigFiles::orvane_config_cache_file_path());
        Orvane::Config::OvConfGuard::clearcache();
        Model::clear_cache();
    }
    // Names account, home and user outright, so a call does not depend on the package root's
    // globals. DemoAccountsCannotSave leaves account and home out to test just that.
    static Impl::Options opts(std::string username, json data = json::object()) {
        Impl::Options o;
        o.appname = "orvane";
        o.ovuser = "bob";
        o.ovhomedir = HOME;
        o.username = std::move(username);
        o.data = std::move(data);
        return o;
    }
    // Runs `fn` as bob, in a child.
    static bool as_bob(const std::function<bool()>& fn) { return AccountsFixture::run_as(BOB, BOB, fn); }
    // The value of field `name` among records.
    static json value_of(const std::vector<json>& records, std::string_view name) {
        for (const auto& r : records)
            if (r["name"] == name) return r["value"];
        // Keeps a field that was left out apart from one that was cleared, which gives an empty
        // string.
        return "absent";
    }
    std::string record_file(const std::string& contact_dir) const {
        return fx.path(contact_dir + "/.orvane/" + Impl::CONTACT_FILE);
    }
    // Reads the record without going through Impl, so a test sees the stored form and not the
    // encoded or defaulted values of a fetch.
    json stored(const std::string& contact_dir) const {
        return Orvane::CachedDataStore::fetch_ref(record_file(contact_dir));
    }
    AccountsFixture fx;
};

TEST_F(ContactInfo, WhoIsAMailUser) {
    struct Case {
        const char* app;
        const char* account;
        const char* user;
        const char* team_user;
        const char* team_domain;
        bool is_virtual;
    };
    const Case cases[] = {
        {"webmail", "bob", "alice@bob.example", nullptr, nullptr, true},
        {"orvane", "bob", "alice@bob.example", nullptr, nullptr, true},  // one at-sign decides
        {"orvane", "bob", "alice@bob.example", "alice", "bob.example", false},
        {"webmail", "bob", "alice@bob.example", "alice", "bob.example", true},  // not outside webmail
        {"orvane", "bob", "a@b@c", nullptr, nullptr, false},                    // two at-signs
        {"webmail", "bob", "a@b@c", nullptr, nullptr, true},
        {"webmail", "bob", "bob", nullptr, nullptr, false},
        {"webmail", "bob", "", nullptr, nullptr, false},  // no name: the account
        {"", "bob", "carol", nullptr, nullptr, false},
        {"orvane", "bob", "carol", nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        ScopedEnv env{{"TEAM_USER", c.team_user}, {"TEAM_LOGIN_DOMAIN", c.team_domain}};
        EXPECT_EQ(Util::is_user_virtual(c.app, c.account, c.user), c.is_virtual)
            << c.app << " " << c.user << " team " << (c.team_user ? c.team_user : "-");
    }
}

// A mail user's directory is etc, then the domain, then the local part. Both parts become path
// components, so an empty part or one with dot-dot raises InvalidUser.
TEST_F(ContactInfo, ContactDirectories) {
    EXPECT_EQ(Util::get_dir(HOME, false, "bob"), "/home/bob");
    EXPECT_EQ(Util::get_dir(HOME, true, MAILBOX), "/home/bob/etc/bob.example/alice");
    for (const char* bad : {"../x@bob.example", "alice@..", "@bob.example", "alice@"})
        EXPECT_THROW(Util::get_dir(HOME, true, bad), Orvane::CustInfo::InvalidUser) << bad;
    {
        ScopedEnv env{{"TEAM_USER", "carol"}};
        EXPECT_EQ(Util::get_dir(HOME, false, "carol@bob.example"), "/home/bob/.team-carol");
    }
    // The directory name comes from TEAM_USER, so its value is checked too, even when the user
    // name passed beside it is well formed.
    for (const char* bad : {"..", "a/../../etc"}) {
        ScopedEnv env{{"TEAM_USER", bad}};
        EXPECT_THROW(Util::get_dir(HOME, false, "x@bob.example"), Orvane::CustInfo::InvalidUser) << bad;
    }
}

TEST_F(ContactInfo, AddressValidatorsAcceptEmptyButNotMissing) {
    const auto& all = Model::get_all_possible_contact_fields();
    // Adding or removing a contact field breaks this count, so the two have to change together.
    ASSERT_EQ(all.size(), 24u);
    for (auto name : {Model::EMAIL_FIELD, Model::SECOND_EMAIL_FIELD}) {
        // A null json means the value is missing and fails, while an empty string is a valid way
        // to have no address. The profile validator makes no such allowance for an empty name.
        const auto& v = all.at(std::string(name)).validator;
        EXPECT_TRUE(v(""));
        EXPECT_TRUE(v("someone@example.com"));
        EXPECT_FALSE(v(json()));
        EXPECT_FALSE(v("not an address"));
    }
    const auto& profile = all.at(std::string(Model::PROFILE_FIELD)).validator;
    EXPECT_TRUE(profile("work"));
    EXPECT_FALSE(profile(""));
    EXPECT_FALSE(profile("a/b"));
}

TEST_F(ContactInfo, ServerSettingsAndServicesPruneFields) {
    // Clears the model cache first, or the set computed under the previous settings could be
    // returned.
    auto active = [] {
        std::set<std::string> names;
        Model::clear_cache();
        for (const auto& [n, f] : Model::get_active_contact_fields(Model::SYSTEM_USER)) names.insert(n);
        return names;
    };
    auto with_all = active();
    EXPECT_TRUE(with_all.contains("notify_email_quota_limit"));
    EXPECT_TRUE(with_all.contains("notify_account_login"));
    EXPECT_FALSE(with_all.contains("notify_ssl_expiry"));        // needs notify_expiring_certificates
    EXPECT_FALSE(with_all.contains("notify_autossl_expiry"));    // no certificate service here

    // Moves the fields in both directions: the switches from SetUp are gone, so their fields
    // disappear, while the new certificate switch brings in notify_ssl_expiry.
    settings("skipboxcheck=1\nnotify_expiring_certificates=1\n");  // every service off
    auto pruned = active();
    EXPECT_FALSE(pruned.contains("notify_email_quota_limit"));
    EXPECT_TRUE(pruned.contains("notify_ssl_expiry"));
    for (const char* gone : {"notify_account_login", "notify_bandwidth_limit", "notify_twofactorauth_change"})
        EXPECT_FALSE(pruned.contains(gone)) << gone;

    for (const auto& [n, f] : Model::get_active_webmail_contact_fields())
        EXPECT_NE(std::find(Model::WEBMAIL_FIELDS.begin(), Model::WEBMAIL_FIELDS.end(), n), Model::WEBMAIL_FIELDS.end());

    // A save leaves the pruned field out even when it is submitted.
    ASSERT_TRUE(as_bob([] {
        // Switches are submitted as text and come back as numbers: the json string "0" would not
        // equal 0.
        auto r = Impl::save(opts("bob", {{"notify_email_quota_limit", "0"}, {"notify_disk_limit", "0"}}));
        return r && value_of(*r, "notify_email_quota_limit") == "absent" && value_of(*r, "notify_disk_limit") == 0;
    }));
}

TEST_F(ContactInfo, MailUserPrimaryDefaultsToItsOwnAddress) {
    ASSERT_TRUE(as_bob([] {
        // The default is filled in on reading: without a record, email is the mailbox's own
        // address, and with no_default it is empty. The second address has no default.
        auto plain = Impl::fetch_addresses(opts(MAILBOX));
        auto o = opts(MAILBOX);
        o.no_default = true;
        auto bare = Impl::fetch_addresses(o);
        return value_of(plain, "email") == MAILBOX && value_of(bare, "email") == "" &&
               value_of(plain, "second_email") == "";
    }));
}

TEST_F(ContactInfo, ReadsEncodeAddressesAndHonourFeatures) {
    ASSERT_TRUE(as_bob([] {
        // One address in two forms: submitted as a&amp;b, it is stored as a&b, then encoded again
        // by fetch_addresses but not by fetch_display. Storing the encoded form would encode it
        // twice on reading.
        return Impl::save(opts(MAILBOX, {{"second_email", "a&amp;b@example.com"}, {"notify_account_login", "0"}}))
            .has_value();
    }));
    EXPECT_EQ(stored("/home/bob/etc/bob.example/alice")["second_email"], "a&b@example.com");  // stored decoded
    ASSERT_TRUE(as_bob([] {
        auto addresses = Impl::fetch_addresses(opts(MAILBOX));
        auto display = Impl::fetch_display(opts(MAILBOX));
        auto prefs = Impl::fetch_preferences(opts(MAILBOX));
        return value_of(addresses, "second_email") == "a&amp;b@example.com" && display &&
               value_of(*display, "second_email") == "a&b@example.com" && prefs &&
               value_of(*prefs, "notify_account_login") == 0 && value_of(*prefs, "notify_contact_address_change") == 1;
    }));
    // Without features the calls answer differently: fetch_preferences still returns a list,
    // though an empty one, while save returns no value at all.
    Orvane::CustInfo::Hooks::Hooks none;
    none.hasfeature = [](const std::string&) { return 0; };
    Orvane::CustInfo::Hooks::set(none);
    ASSERT_TRUE(as_bob([] {
        auto prefs = Impl::fetch_preferences(opts(MAILBOX));
        auto display = Impl::fetch_display(opts(MAILBOX));  // features are not checked here
        return prefs && prefs->empty() && display && value_of(*display, "notify_account_login") == 0 &&
               !Impl::save(opts(MAILBOX, {{"second_email", ""}})).has_value();
    }));
}

TEST_F(ContactInfo, TheChallengeReadsTheseAddresses) {
    ASSERT_TRUE(as_bob([] {
        if (!Impl::save(opts(MAILBOX, {{"second_email", "a&amp;b@example.com"}}))) return false;
        Orvane::ContactInfo::Challenge::Hooks::FetchOptions f;
        f.appname = "orvane";
        f.ovuser = "bob";
        f.ovhomedir = HOME;
        f.username = MAILBOX;
        // Here the primary address is empty although fetch_addresses in Impl would by default give
        // the mailbox itself. A challenge gets just what was saved.
        const auto records = Orvane::ContactInfo::Challenge::Hooks::get().fetch_addresses(f);
        return value_of(records, "email") == "" && value_of(records, "second_email") == "a&amp;b@example.com";
    }));
}

TEST_F(ContactInfo, AccountAddressesComeFromTheAccountData) {
    fx.mkdir("/home/bob/.orvane", 0700);
    // Plants addresses that differ from the account data, so a read that took them from the record
    // would be noticed. The file is then handed to bob, under whose id the read runs.
    fx.write("/home/bob/.orvane/contactinfo.yaml", "email: stale@example.com\nsecond_email: x@example.com\n");
    ::chown(record_file(HOME).c_str(), BOB, BOB);
    ASSERT_TRUE(as_bob([] {
        auto r = Impl::fetch_addresses(opts("bob"));
        return value_of(r, "email") == "bob@example.com" && value_of(r, "second_email") == "bob2@example.com";
    }));
}

TEST_F(ContactInfo, TeamUserAddressesComeFromTheTeam) {
    Orvane::Team::ConfigFile::add_team_user(
        "bob", "carol", {{"contact_email", "carol@example.com"}, {"secondary_contact_email", "c2@example.com"}});
    ::chown(Orvane::Team::ConfigFile::config_path("bob").c_str(), BOB, BOB);
    // Set in the parent, these variables reach the child through fork. The later switch to dave
    // stays inside the child, and carol's addresses are fetched before it.
    ScopedEnv env{{"TEAM_USER", "carol"}, {"TEAM_OWNER", "bob"}, {"TEAM_LOGIN_DOMAIN", "bob.example"}};
    ASSERT_TRUE(as_bob([] {
        auto r = Impl::fetch_addresses(opts("carol@bob.example"));
        bool unknown_refused = false;
        ::setenv("TEAM_USER", "dave", 1);  // a team user the team does not know
        try {
            Impl::fetch_addresses(opts("dave@bob.example"));
        } catch (const Orvane::Team::Config::NotFound&) {
            unknown_refused = true;
        }
        return value_of(r, "email") == "carol@example.com" && value_of(r, "second_email") == "c2@example.com" &&
               unknown_refused;
    }));
    // No save took place in this test, yet the directory exists and is closed to others.
    EXPECT_EQ(mode_of(fx.path("/home/bob/.team-carol/.orvane")), 0700u);
}

TEST_F(ContactInfo, UnknownUsersAreRefused) {
    ASSERT_TRUE(as_bob([] {
        int refused = 0;
        // carol has no team variables here, and nobody has no mail directory. Counting the
        // refusals makes sure that each name is refused, not just the first.
        for (const char* user : {"carol", "nobody@bob.example"}) {
            try {
                Impl::fetch_addresses(opts(user));
            } catch (const Orvane::CustInfo::InvalidUser&) {
                ++refused;
            }
        }
        return refused == 2;
    }));
}

TEST_F(ContactInfo, FirstSaveMakesPrivateFilesWhateverTheUmask) {
    // The umask cuts the mode given at creation: 0640 under 077 would become 0600, and 0666 under
    // 0 would stay 0666. The final modes must come out the same under all three masks.
    for (mode_t mask : {022, 077, 0}) {
        const std::string user = "alice@bob.example";
        // Makes the save in each round a first one; an existing record could keep the modes of the
        // round before.
        std::filesystem::remove_all(fx.path("/home/bob/etc"));
        ASSERT_TRUE(as_bob([&] {
            ::umask(mask);
            auto r = Impl::save(opts(user, {{"second_email", "other@example.com"}}));
            return r && value_of(*r, "second_email") == "other@example.com";
        })) << std::oct << mask;
        const std::string dir = "/home/bob/etc/bob.example/alice";
        EXPECT_EQ(mode_of(fx.path(dir + "/.orvane")), 0700u) << std::oct << mask;
        EXPECT_EQ(mode_of(record_file(dir)), 0640u) << std::oct << mask;
        EXPECT_EQ(stored(dir)["second_email"], "other@example.com");
        EXPECT_EQ(stored(dir)["origin"], Impl::ORIGIN);
    }
}

TEST_F(ContactInfo, SaveMarkerInvalidValueAndSwitches) {
    const std::string dir = "/home/bob/etc/bob.example/alice";
    ASSERT_TRUE(as_bob([] {
        // Gives the three fields a value, so that the next save can show one kept, one cleared and
        // one switched off. The blanks around the first address are trimmed.
        return Impl::save(opts(MAILBOX, {{"email", " first@example.com "}, {"second_email", "two@example.com"},
                                         {"notify_account_login", "1"}}))
            .has_value();
    }));
    ASSERT_TRUE(as_bob([] {
        // An invalid address does not fail the save: the other two fields are applied, and the
        // returned email is the stored one, not the rejected input.
        auto r = Impl::save(opts(MAILBOX, {{"email", "not an address"},
                                           {"second_email", Impl::EMPTY_MARKER},
                                           {"notify_account_login", "0"}}));
        return r && value_of(*r, "email") == "first@example.com" && value_of(*r, "second_email") == "" &&
               value_of(*r, "notify_account_login") == 0;
    }));
    const json rec = stored(dir);
    EXPECT_EQ(rec["email"], "first@example.com");  // the invalid address kept the old one
    EXPECT_EQ(rec["second_email"], "");            // the marker cleared it
    EXPECT_EQ(Orvane::Value::to_text(rec["notify_account_login"]), "0");
}

TEST_F(ContactInfo, AnAccountCannotChangeItsOwnAddressHere) {
    // Creates the record to compare with. The refused save below also carries a permitted switch
    // change, so unchanged bytes show that nothing was partly written.
    ASSERT_TRUE(as_bob([] { return Impl::save(opts("bob", {{"notify_disk_limit", "0"}})).has_value(); }));
    const std::string before = slurp(record_file(HOME));
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(as_bob([] {
        try {
            Impl::save(opts("bob", {{"email", "new@example.com"}, {"notify_disk_limit", "1"}}));
        } catch (const Orvane::Exception::Generic&) {
            return true;
        }
        return false;
    }));
    EXPECT_EQ(slurp(record_file(HOME)), before);
    // The account's own address submitted unchanged is no change.
    ASSERT_TRUE(as_bob([] { return Impl::save(opts("bob", {{"email", "bob@example.com"}})).has_value(); }));
}

TEST_F(ContactInfo, ConcurrentSavesOfDifferentFieldsKeepBoth) {
    constexpr int ROUNDS = 8;
    for (int round = 0; round < ROUNDS; ++round) {
        const std::string a = "a" + std::to_string(round) + "@example.com";
        const std::string b = "b" + std::to_string(round) + "@example.com";
        std::vector<pid_t> kids;
        // Both children must run at the same time, so they are forked here and waited for
        // afterwards. If one save read the record before the other wrote it and then wrote the
        // whole record back, the other's field would return to its old value.
        for (const auto& [field, value] : {std::pair{"email", a}, std::pair{"second_email", b}}) {
            pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                bool ok = false;
                // Groups go first, because the process may no longer change them once it has given
                // up the root user id.
                if (::setgroups(0, nullptr) == 0 && ::setresgid(BOB, BOB, BOB) == 0 && ::setresuid(BOB, BOB, BOB) == 0) {
                    // An exception leaving this block would unwind the child into its copy of the
                    // test runner. For the same reason the child ends with _exit, which skips
                    // inherited exit handlers and destructors.
                    try {
                        ok = Impl::save(opts(MAILBOX, {{field, value}})).has_value();
                    } catch (...) {
                    }
                }
                ::_exit(ok ? 0 : 1);
            }
            kids.push_back(pid);
        }
        for (pid_t k : kids) {
            int status = 0;
            ASSERT_EQ(::waitpid(k, &status, 0), k);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        // The children wrote the file, so a copy cached here in the previous round must not answer
        // the read.
        Orvane::CachedDataStore::clear_cache();
        const json rec = stored("/home/bob/etc/bob.example/alice");
        EXPECT_EQ(rec["email"], a) << round;
        EXPECT_EQ(rec["second_email"], b) << round;
    }
}

TEST_F(ContactInfo, DemoAccountsCannotSave) {
    Orvane::CustInfo::Hooks::reset();  // the package root's globals decide
    Orvane::CustInfo::Hooks::Hooks h;
    h.hasfeature = [](const std::string&) { return 1; };
    // Unlike the fixture's hooks, these have no current_user. The account comes from the globals
    // set next, which the child inherits through fork.
    Orvane::CustInfo::Hooks::set(h);
    Orvane::OVDATA = {{"USER", "bob"}, {"DEMO", "1"}};
    Orvane::user = "bob";
    Orvane::homedir = std::string(HOME);
    ASSERT_TRUE(as_bob([] {
        try {
            Impl::Options o;  // account, home and user from the package root
            o.appname = "orvane";
            o.username = MAILBOX;
            o.data = {{"second_email", "x@example.com"}};
            Impl::save(o);
        } catch (const Orvane::CustInfo::DemoMode&) {
            return true;
        }
        return false;
    }));
    // TearDown does not touch these globals, so they are reset here.
    Orvane::_reset_globals();
    EXPECT_FALSE(std::filesystem::exists(record_file("/home/bob/etc/bob.example/alice")));
}

TEST_F(ContactInfo, UnknownFieldNamesAreCounted) {
    EXPECT_NO_THROW(Orvane::CustInfo::Validate::validate_fields_or_die({{"email", ""}}));
    try {
        // Two of the three names are unknown, so count is 2. The names are listed in key order,
        // because json objects keep their keys sorted.
        Orvane::CustInfo::Validate::validate_fields_or_die({{"email", ""}, {"bogus", 1}, {"zz", 2}});
        FAIL();
    } catch (const Orvane::Exception::InvalidParameter& e) {
        EXPECT_EQ(e.get("count"), 2);
        EXPECT_NE(e.to_string_no_id().find("bogus, zz"), std::string::npos);
    }
}

}  // namespace
