/*
 * Runs the mailing-list calls from the API down to the helper that owns the list data, and checks
 * three places for the result: the list's config.json, the domain's alias file and the log of
 * calls the helper received. SetUp registers the helper's handlers and starts it, so an accepted
 * change travels the whole way, while a refused one should leave the log empty. Later tests cover
 * delegation to mail users, one-time tokens, deletion with its cache, and disk-use export. A last
 * test needs no fixture and checks the table of call requirements directly.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Orvane/AcctUtils/Files.hpp"
#include "Orvane/AdminBin/Call.hpp"
#include "Orvane/API/Email.hpp"
#include "Orvane/API/Email/Lists.hpp"
#include "Orvane/Digest.hpp"
#include "Orvane/Mailman.hpp"
#include "Orvane/Registry.hpp"
#include "platform/Orvane/Email/Privs.hpp"
#include "platform/Orvane/Wrapd/MailmanHandlers.hpp"
#include "tests/Orvane/API/MailFixture.hpp"
#include "tests/support/WrapdFixture.hpp"

namespace {

namespace fs = std::filesystem;
using orvane_test::MailFixture;
using orvane_test::exim_lookup;
using json = nlohmann::json;

// Meets the minimum strength that SetUp configures, so a test that is not about passwords is never
// refused because of one.
constexpr const char* STRONG = "Tr1cky-Lizard-Oven-42";

class Lists : public ::testing::Test {
protected:
    void SetUp() override {
        m.add_account("info", "two.example", "*");
        // This account exists for the clash test: a list called clash would need the address
        // clash-request for itself.
        m.add_account("clash-request", "two.example", "*");
        // A second customer with a domain of their own, so that refusals can be tested against a
        // domain that really exists.
        orvane_test::AccountsFixture::User eve = orvane_test::AccountsFixture::User::named("eve", 5002, "eve.example");
        m.fx().add_user(eve);
        m.fx().mkdir(Orvane::AcctUtils::Files::VALIASES_DIR, 0755);
        [[maybe_unused]] int rc = ::chown(m.fx().path(Orvane::AcctUtils::Files::VALIASES_DIR).c_str(),
                                          MailFixture::UID, MailFixture::UID);
        for (const char* d : {"bob.example", "two.example", "three.example"}) {
            m.fx().write(std::string(Orvane::AcctUtils::Files::VALIASES_DIR) + "/" + d, "", 0640);
            rc = ::chown(aliases(d).c_str(), MailFixture::UID, MailFixture::UID);
        }
        // The required strength applies to list passwords; "abc" falls below it and STRONG does
        // not.
        m.fx().write("/var/orvane/orvane.config", "minpwstrength_list=40\n", 0644);
        Orvane::Wrapd::MailmanHandlers::register_handlers();
        wrapd.start();
    }
    std::string aliases(const std::string& domain) {
        return m.fx().path(std::string(Orvane::AcctUtils::Files::VALIASES_DIR) + "/" + domain);
    }
    std::string list_dir(const std::string& id) { return m.fx().path("/var/orvane/mailman/lists/" + id); }
    // Parsing is told not to throw. Bad or absent content gives a discarded value, which callers
    // can detect with is_object().
    json config(const std::string& id) { return json::parse(m.read(list_dir(id) + "/config.json"), nullptr, false); }
    // The calls that reached the helper, as "OP list".
    std::multiset<std::string> helper_calls() {
        // A multiset keeps repeated calls apart, so a test can count how often an operation ran.
        // The log holds one JSON object per line, and an empty log gives an empty result.
        std::multiset<std::string> out;
        const std::string log = m.read(m.fx().path(Orvane::Wrapd::MailmanHandlers::CALL_LOG));
        std::size_t start = 0;
        while (start < log.size()) {
            auto end = log.find('\n', start);
            auto line = json::parse(log.substr(start, end - start));
            out.insert(line["op"].get<std::string>() + " " + line["list"].get<std::string>());
            start = end + 1;
        }
        return out;
    }
    // extra is taken by value because it is completed here. A password given by the test is kept,
    // which lets the weak-password cases through to the call; otherwise STRONG is used.
    json add_list(const std::string& list, const std::string& domain, json extra = json::object()) {
        extra["list"] = list;
        extra["domain"] = domain;
        if (!extra.contains("password")) extra["password"] = STRONG;
        return m.call("add_list", extra);
    }
    MailFixture m;
    orvane_test::WrapdFixture wrapd;
};

// Follows one new list through its configuration, its aliases, the forwarder listing and the list
// listing. The name is given as Club and is expected in lower case everywhere.
TEST_F(Lists, AddListMakesTheListAndItsAliases) {
    auto r = add_list("Club", "two.example", {{"private", 1}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    const json c = config("club_two.example");
    ASSERT_TRUE(c.is_object());
    // A crypt(3) hash that openssl agrees with, never the password.
    const std::string hash = c["password_hash"];
    // The salt lies between the third character and the next "$". For "$6$abc$xyz" the search
    // finds position 6, and 6 - 3 gives the length of "abc".
    const std::string salt = hash.substr(3, hash.find('$', 3) - 3);
    // Hashing the known password again with the same salt must give the same string, which shows
    // that the stored value belongs to this password.
    EXPECT_EQ(hash, MailFixture::openssl_hash(STRONG, salt));
    EXPECT_EQ(m.read(list_dir("club_two.example") + "/config.json").find(STRONG), std::string::npos);

    const std::string file = aliases("two.example");
    EXPECT_EQ(exim_lookup(file, "owner-club@two.example"), "club-admin@two.example");
    EXPECT_EQ(exim_lookup(file, "club@two.example"), "\"|/var/orvane/mailman/mail/mailman post club_two.example\"");
    EXPECT_EQ(exim_lookup(file, "club-request@two.example"),
              "\"|/var/orvane/mailman/mail/mailman request club_two.example\"");
    // The list's plumbing is no forwarder of the listing.
    EXPECT_TRUE(m.call("list_forwarders", {{"domain", "two.example"}})["data"].empty());

    r = m.call("list_lists", json::object());
    ASSERT_EQ(r["status"], 1) << r.dump();
    ASSERT_EQ(r["data"].size(), 1u);
    const json& rec = r["data"][0];
    EXPECT_EQ(rec["list"], "club@two.example");
    EXPECT_EQ(rec["listid"], "club_two.example");
    EXPECT_EQ(rec["accesstype"], "private");
    EXPECT_EQ(rec["listadmin"], "bob");
    // The host comes from the account's main domain, although the list itself lives in
    // two.example.
    EXPECT_EQ(rec["desthost"], "mail.bob.example");
    EXPECT_EQ(m.call("count_lists", json::object())["data"], 1);
}

// Each row is refused for a different reason, and afterwards neither the file system nor the
// helper's log may show a trace of it.
TEST_F(Lists, ClashesAndBadArgumentsCreateNothing) {
    // These entries are written before the cases run: the first one makes the name sales clash,
    // the second is for the closing check with a.b.
    m.fx().write(std::string(Orvane::AcctUtils::Files::VALIASES_DIR) + "/two.example",
                 "sales-request@two.example: someone@far.example\n"
                 "aXb-request@two.example: someone@far.example\n",
                 0640);
    [[maybe_unused]] int rc = ::chown(aliases("two.example").c_str(), MailFixture::UID, MailFixture::UID);
    struct Case {
        const char* list;
        const char* domain;
        json extra;
    } cases[] = {
        {"info", "two.example", json::object()},            // a mail account
        {"clash", "two.example", json::object()},           // clash-request is a mail account
        {"sales", "two.example", json::object()},           // sales-request is a forwarder
        {".hidden", "two.example", json::object()},         // the name's first character
        {"a/b", "two.example", json::object()},             // not a list name
        {"postmaster", "two.example", json::object()},      // reserved
        {"weak", "two.example", {{"password", "abc"}}},     // too weak
        {"club", "eve.example", json::object()},            // another customer's domain
        {"club", "nowhere.example", json::object()},        // nobody's domain
        {"club", "", json::object()},                       // no domain
    };
    for (const auto& c : cases) {
        auto r = add_list(c.list, c.domain, c.extra);
        EXPECT_EQ(r["status"], 0) << c.list << "@" << c.domain << ": " << r.dump();
        EXPECT_FALSE(r["errors"].empty()) << c.list;
    }
    // Not even the parent directory of the lists may exist, as the first successful creation is
    // still to come.
    EXPECT_FALSE(fs::exists(m.fx().path("/var/orvane/mailman/lists")));
    EXPECT_TRUE(helper_calls().empty());
    // A dot in the name is no wildcard: aXb-request does not clash with a.b.
    auto r = add_list("a.b", "two.example");
    EXPECT_EQ(r["status"], 1) << r.dump();
}

// With rebuildonly set, add_list writes the aliases of an existing list again and leaves the list
// itself alone.
TEST_F(Lists, RebuildOnlyRestoresTheAliasesWithoutTheHelper) {
    ASSERT_EQ(add_list("club", "two.example")["status"], 1);
    // Emptying the file loses the aliases while the list's own directory stays, which is the state
    // a rebuild is meant for.
    m.fx().write(std::string(Orvane::AcctUtils::Files::VALIASES_DIR) + "/two.example", "", 0640);
    // The password "x" would be too weak for a new list; the call succeeds because a rebuild does
    // not set one.
    auto r = add_list("club", "two.example", {{"rebuildonly", 1}, {"password", "x"}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    EXPECT_EQ(exim_lookup(aliases("two.example"), "owner-club@two.example"), "club-admin@two.example");
    // Rebuilt twice, the aliases are there once.
    ASSERT_EQ(add_list("club", "two.example", {{"rebuildonly", 1}})["status"], 1);
    EXPECT_EQ(exim_lookup(aliases("two.example"), "club@two.example"),
              "\"|/var/orvane/mailman/mail/mailman post club_two.example\"");
    // Three calls named this list, but the log has one creation, from the first of them.
    EXPECT_EQ(helper_calls().count("CREATE_LIST club@two.example"), 1u);
    // Nothing to rebuild for a list that does not exist.
    EXPECT_EQ(add_list("ghost", "two.example", {{"rebuildonly", 1}})["status"], 0);
}

// The domain check is tested at two levels: first through the API, where the helper must not be
// reached at all, then by calling the helper directly as bob.
TEST_F(Lists, ForeignListsAreRefusedBeforeTheHelper) {
    // Another customer's list that exists: only the domain check stands in the way.
    const std::string foreign = "/var/orvane/mailman/lists/club_eve.example/config.json";
    m.fx().write(foreign, R"({"owners":["eve"],"password_hash":"$6$eve$kept"})", 0600);
    // Every function receives the same full set of arguments, so none can fail merely because its
    // password or option is missing.
    for (const char* fn : {"passwd_list", "delete_list", "get_mailman_delegates", "generate_mailman_otp",
                           "set_list_privacy_options"}) {
        auto r = m.call(fn, {{"list", "club@eve.example"}, {"password", STRONG}, {"advertised", 1}});
        EXPECT_EQ(r["status"], 0) << fn << ": " << r.dump();
    }
    auto r = m.call("add_mailman_delegates", {{"list", "club@eve.example"}, {"delegates", "info@two.example"}});
    EXPECT_EQ(r["status"], 0) << r.dump();
    // A list name without a domain is refused too, as there is no owner to check it against.
    EXPECT_EQ(m.call("passwd_list", {{"list", "club"}, {"password", STRONG}})["status"], 0);
    EXPECT_TRUE(helper_calls().empty());
    // The helper checks the caller itself.
    namespace Ops = Orvane::Mailman::Ops;
    // These calls skip the API and its checks. The lambda returns true if the helper accepted the
    // operation and false if it answered with an exception, so false is the expected outcome for
    // both.
    for (const auto& [op, args] : {std::pair{Ops::CREATE_LIST, Orvane::AdminBin::Call::Args{"other", STRONG, "eve.example", 0}},
                                   std::pair{Ops::SET_PASSWORD, Orvane::AdminBin::Call::Args{"club", STRONG, "eve.example"}}}) {
        EXPECT_FALSE(m.as_bob([&] {
            try {
                Orvane::AdminBin::Call::call("Orvane", Ops::ADMIN_MODULE, op, args);
                return true;
            } catch (const std::exception&) {
                return false;
            }
        })) << op;
    }
    EXPECT_FALSE(fs::exists(list_dir("other_eve.example")));
    // Comparing the complete text shows that the other customer's password hash and owners were
    // left untouched.
    EXPECT_EQ(m.read(m.fx().path(foreign)), R"({"owners":["eve"],"password_hash":"$6$eve$kept"})");
}

// Changes are judged by the stored configuration and not just by the status. For the password a
// different hash is enough, since the hash can be compared without knowing its salt.
TEST_F(Lists, PasswordAndPrivacyChanges) {
    ASSERT_EQ(add_list("club", "two.example")["status"], 1);
    const std::string before = config("club_two.example")["password_hash"];
    EXPECT_EQ(m.call("passwd_list", {{"list", "club@two.example"}, {"password", "abc"}})["status"], 0);
    auto r = m.call("passwd_list", {{"list", " Club@Two.example "}, {"password", "An0ther-Long-Secret"}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    EXPECT_NE(config("club_two.example")["password_hash"], before);
    EXPECT_EQ(m.call("passwd_list", {{"list", "ghost@two.example"}, {"password", STRONG}})["status"], 0);
    // Characters other than word characters, '.' and '-' leave the name.
    const std::string second = config("club_two.example")["password_hash"];
    ASSERT_EQ(m.call("passwd_list", {{"list", "c!l*ub@two.example"}, {"password", STRONG}})["status"], 1);
    EXPECT_NE(config("club_two.example")["password_hash"], second);

    EXPECT_EQ(m.call("list_lists", json::object())["data"][0]["accesstype"], "public");
    // The rows stand for no option at all, a policy number out of range, and a value that is not a
    // number.
    for (const json& bad : {json{{"list", "club@two.example"}},
                            json{{"list", "club@two.example"}, {"subscribe_policy", 7}},
                            json{{"list", "club@two.example"}, {"advertised", "yes"}}}) {
        EXPECT_EQ(m.call("set_list_privacy_options", bad)["status"], 0) << bad.dump();
    }
    // Still the policy the list was created with, so the rejected 7 was not stored.
    EXPECT_EQ(config("club_two.example")["subscribe_policy"], 1);
    // Numbers are accepted as numbers or as text: archive_private arrives as the string "1".
    r = m.call("set_list_privacy_options",
               {{"list", "club@two.example"}, {"advertised", 0}, {"archive_private", "1"}, {"subscribe_policy", 3}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    r = m.call("list_lists", json::object());
    // The same list was reported as public before the call, so the access type follows from these
    // options and is not fixed at creation.
    EXPECT_EQ(r["data"][0]["accesstype"], "private") << r.dump();
    EXPECT_EQ(r["data"][0]["subscribe_policy"], 3);
}

// Delegation is recorded in two places, the moderators in the list's configuration and the
// privileges file of the domain, and a failed call may change neither.
TEST_F(Lists, DelegatesAreAllOrNothing) {
    ASSERT_EQ(add_list("club", "two.example")["status"], 1);
    const std::string privs = m.file("two.example", std::string(Orvane::Email::PRIVS_FILE));
    // info is a real account and ghost is not. The error must name ghost, and info must not be
    // written although it was valid.
    auto r = m.call("add_mailman_delegates", {{"list", "club@two.example"}, {"delegates", "info@two.example,ghost@two.example"}});
    EXPECT_EQ(r["status"], 0);
    EXPECT_NE(r["errors"].dump().find("ghost@two.example"), std::string::npos) << r.dump();
    EXPECT_EQ(m.read(privs).find("info@two.example"), std::string::npos);
    // Nothing but separators and blanks is left once the string is split, and an empty set of
    // delegates is an error.
    EXPECT_EQ(m.call("add_mailman_delegates", {{"list", "club@two.example"}, {"delegates", " , "}})["status"], 0);

    r = m.call("add_mailman_delegates", {{"list", "club@two.example"}, {"delegates", "info@two.example"}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    EXPECT_EQ(r["data"]["delegates"], json::array({"info@two.example"}));
    EXPECT_EQ(config("club_two.example")["moderators"], json::array({"info@two.example"}));
    r = m.call("get_mailman_delegates", {{"list", "club@two.example"}});
    EXPECT_EQ(r["data"], json::parse(R"({"delegates":["info@two.example"],"list":"club","domain":"two.example"})"));
    EXPECT_EQ(m.call("has_delegated_mailman_lists", {{"delegate", "info@two.example"}})["data"], 1);

    r = m.call("remove_mailman_delegates", {{"list", "club@two.example"}, {"delegates", "info@two.example"}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    EXPECT_TRUE(config("club_two.example")["moderators"].empty());
    EXPECT_EQ(m.call("has_delegated_mailman_lists", {{"delegate", "info@two.example"}})["data"], 0);
}

// Two lists exist and one is delegated, so the test can tell a delegate's view from the owner's.
TEST_F(Lists, WebmailSeesOnlyItsDelegatedLists) {
    ASSERT_EQ(add_list("club", "two.example")["status"], 1);
    ASSERT_EQ(add_list("sales", "two.example")["status"], 1);
    ASSERT_EQ(m.call("add_mailman_delegates", {{"list", "club@two.example"}, {"delegates", "info@two.example"}})["status"], 1);
    // The fixture passes for the account owner until here. The switch comes after the lists and
    // the delegation are in place, because it applies to every later call.
    m.appname = "webmail";
    m.authuser = "info@two.example";
    auto r = m.call("list_lists", json::object());
    ASSERT_EQ(r["status"], 1) << r.dump();
    ASSERT_EQ(r["data"].size(), 1u) << r.dump();
    EXPECT_EQ(r["data"][0]["list"], "club@two.example");

    // The list sales does exist; the refusal comes from the missing delegation.
    EXPECT_EQ(m.call("generate_mailman_otp", {{"list", "sales@two.example"}})["status"], 0);
    r = m.call("generate_mailman_otp", {{"list", "club@two.example"}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    const std::string token = r["data"];
    ASSERT_GE(token.size(), 16u);
    // The caller receives the token itself, while the configuration keeps its SHA-256 digest. The
    // raw text is searched as well, in case the token were stored under another key.
    EXPECT_EQ(config("club_two.example")["otp"]["sha256"], Orvane::Digest::sha256_hex(token));
    EXPECT_EQ(m.read(list_dir("club_two.example") + "/config.json").find(token), std::string::npos);
}

TEST_F(Lists, DeleteRemovesTheListItsAliasesAndDelegations) {
    // An unrelated forwarder in the same file; after the deletion it must be the one line left,
    // which also shows that none of the list's aliases remain.
    m.fx().write(std::string(Orvane::AcctUtils::Files::VALIASES_DIR) + "/two.example", "keep@two.example: a@far.example\n",
                 0640);
    ASSERT_EQ(add_list("club", "two.example")["status"], 1);
    ASSERT_EQ(m.call("add_mailman_delegates", {{"list", "club@two.example"}, {"delegates", "info@two.example"}})["status"], 1);
    ASSERT_EQ(m.call("list_lists", json::object())["status"], 1);  // fills the configuration cache
    const std::string cache = m.home() + "/.orvane/mailman_config_cache/club_two.example.json";
    ASSERT_TRUE(fs::exists(cache));

    auto r = m.call("delete_list", {{"list", "club@two.example"}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    EXPECT_FALSE(fs::exists(list_dir("club_two.example")));
    EXPECT_FALSE(fs::exists(cache));
    EXPECT_EQ(m.read(aliases("two.example")), "keep@two.example: a@far.example\n");
    EXPECT_EQ(m.call("has_delegated_mailman_lists", {{"delegate", "info@two.example"}})["data"], 0);
    // A second deletion finds no list and is reported as an error.
    EXPECT_EQ(m.call("delete_list", {{"list", "club@two.example"}})["status"], 0);
    EXPECT_TRUE(m.call("list_lists", json::object())["data"].empty());
}

// A cache that cannot be purged fails the call, but the deleted list's
// delegations are gone: a new list of that name starts without them.
TEST_F(Lists, APurgeFailureStillDropsTheDelegations) {
    // The list and its delegation are made while purging still works, so the failure affects the
    // deletion alone.
    ASSERT_EQ(add_list("club", "two.example")["status"], 1);
    ASSERT_EQ(m.call("add_mailman_delegates", {{"list", "club@two.example"}, {"delegates", "info@two.example"}})["status"], 1);
    // Starts from the working interface and replaces one function, so every other step of
    // delete_list runs as usual and just the purge reports EACCES.
    Orvane::Mailman::Interface failing = Orvane::Mailman::get();
    failing.purge = [](const std::string&) { return EACCES; };
    {
        // The block limits the life of the override to this one deletion; the calls after it are
        // meant to run with the regular interface again.
        Orvane::Registry::Override o({std::string(Orvane::Mailman::MODULE), {}, {}, failing});
        auto r = m.call("delete_list", {{"list", "club@two.example"}});
        EXPECT_EQ(r["status"], 0);
        EXPECT_NE(r["errors"].dump().find("club_two.example"), std::string::npos) << r.dump();
    }
    EXPECT_EQ(m.call("has_delegated_mailman_lists", {{"delegate", "info@two.example"}})["data"], 0);
    // Creating the list again succeeds, so the failed call had already removed the old one.
    ASSERT_EQ(add_list("club", "two.example")["status"], 1);
    auto r = m.call("get_mailman_delegates", {{"list", "club@two.example"}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    EXPECT_TRUE(r["data"]["delegates"].empty()) << r.dump();
}

// The export has to run before the listing, as this is the call that works out the figures read
// below.
TEST_F(Lists, ExportGivesDiskUseAndListInformation) {
    ASSERT_EQ(add_list("club", "two.example")["status"], 1);
    // A file of known size inside the list's directory sets a lower limit; config.json lies there
    // too, so the total may be larger than 5000.
    m.fx().write("/var/orvane/mailman/lists/club_two.example/archive.mbox", std::string(5000, 'x'));
    ASSERT_EQ(m.call("export_lists", json::object())["status"], 1);
    auto r = m.call("list_lists", json::object());
    ASSERT_EQ(r["status"], 1) << r.dump();
    const long long used = r["data"][0]["diskused"];
    EXPECT_GE(used, 5000);
    // There is one list, so the account's total must equal that list's own figure.
    EXPECT_EQ(m.call("get_lists_total_disk_usage", json::object())["data"], used);
    // This function is called directly and not through the dispatcher, so the test has to switch
    // to the account's user itself.
    EXPECT_TRUE(m.as_bob([&] {
        return Orvane::API::Email::_listlists_using_yaml_info() == std::vector<std::string>{"club@two.example"};
    }));
}

}  // namespace

namespace {

// Every list call reaches the dispatcher with the entry that gates it: the
// changing calls need the lists feature and refuse demonstration accounts.
TEST(ListsTable, EveryCallHasItsRequirements) {
    // The table is filled by registration, so this must come before any lookup in it.
    Orvane::API::Email::register_all();
    const auto& table = Orvane::API::Email::API();
    for (const char* fn : {"add_list", "add_mailman_delegates", "delete_list", "export_lists", "generate_mailman_otp",
                           "get_mailman_delegates", "has_delegated_mailman_lists", "passwd_list",
                           "remove_mailman_delegates", "set_list_privacy_options"}) {
        // The assertion ends the test with the function's name, where at() on an entry that is not
        // there would throw without it.
        ASSERT_TRUE(Orvane::API::Email::find_function(fn)) << fn;
        const auto& e = table.at(fn);
        // needs_feature is dereferenced on the next line and may be empty, so its presence has to
        // be asserted first.
        ASSERT_TRUE(e.needs_feature) << fn;
        EXPECT_EQ(e.needs_feature->names, std::vector<std::string>{Orvane::API::Email::FEATURE_LISTS}) << fn;
        EXPECT_FALSE(e.allow_demo) << fn;
        EXPECT_TRUE(e.needs_role && e.worker_node_type) << fn;
    }
    // The calls that only report are the counterpart: they carry no feature requirement and are
    // open to demonstration accounts.
    for (const char* fn : {"list_lists", "count_lists", "get_lists_total_disk_usage"}) {
        ASSERT_TRUE(Orvane::API::Email::find_function(fn)) << fn;
        const auto& e = table.at(fn);
        EXPECT_FALSE(e.needs_feature) << fn;
        EXPECT_TRUE(e.allow_demo) << fn;
    }
}

}  // namespace
