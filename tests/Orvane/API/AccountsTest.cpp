/*
 * Creates and deletes mail accounts through the API and compares each answer with what is left on
 * disk: the passwd, shadow and quota files of the domain and the mailbox directories under the
 * account's home. Googletest builds a new fixture object for each test, so accounts made by one
 * test are set up again where another needs them. Refusals are checked twice over, by status and
 * by files that must stay as they were.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Orvane/API/Email.hpp"
#include "Orvane/Args.hpp"
#include "Orvane/UserManager/Storage.hpp"
#include "platform/Orvane/Wrapd/MailAccountHandlers.hpp"
#include "tests/Orvane/API/MailFixture.hpp"
#include "tests/support/WrapdFixture.hpp"

namespace {

using orvane_test::MailFixture;
using json = nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* PASSWORD = "Quartz-Violin-93-Meadow";

// Matches the name at the start of a line only: rfind at position 0 covers the first line, the
// search with a leading newline the rest. Looking for "user" therefore does not find "new.user:".
bool has_line(const MailFixture& m, const std::string& domain, const std::string& file, const std::string& local) {
    const std::string text = m.read(m.file(domain, file));
    return text.rfind(local + ":", 0) == 0 || text.find("\n" + local + ":") != std::string::npos;
}

class MailAccounts : public ::testing::Test {
protected:
    void SetUp() override {
        Orvane::Wrapd::MailAccountHandlers::register_handlers();
        wrapd.start();
    }
    // Declared before `wrapd`, so it is built first and destroyed last.
    MailFixture m;
    orvane_test::WrapdFixture wrapd;

    // Fills in the default password only when neither credential is given. A request holding both
    // passes through unchanged, which the refusal test relies on.
    json add(json args) {
        if (!args.contains("password") && !args.contains("password_hash")) args["password"] = PASSWORD;
        return m.call("add_pop", args);
    }
};

TEST_F(MailAccounts, CreateWritesTheThreeFilesAndTheMailbox) {
    auto r = add({{"email", "New.User"}, {"domain", "two.example"}, {"quota", 50}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    // The mixed-case local part comes back in lower case, and the files and directories below use
    // that form.
    EXPECT_EQ(r["data"], "new.user@two.example");
    for (const char* f : {"passwd", "shadow", "quota"}) EXPECT_TRUE(has_line(m, "two.example", f, "new.user")) << f;
    for (const char* d : {"cur", "new", "tmp"})
        EXPECT_TRUE(fs::is_directory(m.home() + "/mail/two.example/new.user/" + d)) << d;
    EXPECT_EQ(m.call("verify_password", {{"email", "new.user@two.example"}, {"password", PASSWORD}})["data"], 1);
    // A full address without a `domain` argument names the same account, so this is a duplicate.
    EXPECT_EQ(add({{"email", "new.user@two.example"}})["status"], 0);  // exists
}

TEST_F(MailAccounts, UnlimitedQuotaWritesNoQuotaLine) {
    ASSERT_EQ(add({{"email", "free"}, {"domain", "two.example"}, {"quota", "Unlimited"}})["status"], 1);
    EXPECT_FALSE(fs::exists(m.file("two.example", "quota")));
    // The second account brings the quota file into being, so the check below looks for "free" in
    // a file that has content.
    ASSERT_EQ(add({{"email", "capped"}, {"domain", "two.example"}, {"quota", 5}})["status"], 1);
    EXPECT_FALSE(has_line(m, "two.example", "quota", "free"));
}

TEST_F(MailAccounts, RefusedRequestsLeaveNothingBehind) {
    ASSERT_EQ(add({{"email", "first"}, {"domain", "two.example"}})["status"], 1);
    // One account exists already, so there is a shadow file to compare byte for byte at the end.
    const std::string shadow = m.read(m.file("two.example", "shadow"));
    // In order: two credentials at once, a domain the account does not own, a hash whose newline
    // would add a line to shadow, a hash with a space, an unrecognised hash form, a path in the
    // local part, and a flag that is not a boolean.
    const json refused[] = {
        {{"email", "x"}, {"domain", "two.example"}, {"password", PASSWORD}, {"password_hash", "$6$a$b"}},
        {{"email", "x"}, {"domain", "other-customer.example"}},
        {{"email", "x"}, {"domain", "two.example"}, {"password_hash", "$6$x:0:0\nroot::0:0:::::"}},
        {{"email", "x"}, {"domain", "two.example"}, {"password_hash", "$6$x y"}},
        {{"email", "x"}, {"domain", "two.example"}, {"password_hash", "md5hash"}},
        {{"email", "../x"}, {"domain", "two.example"}},
        {{"email", "x"}, {"domain", "two.example"}, {"send_welcome_email", "yes"}},
    };
    for (const auto& args : refused) {
        auto r = add(args);
        EXPECT_EQ(r["status"], 0) << args.dump() << " " << r.dump();
    }
    // Set after the loop, so that the account limit cannot be what refuses the requests above.
    // "first" already uses up the one account allowed.
    m.ovdata["MAXPOP"] = 1;
    EXPECT_EQ(add({{"email", "second"}, {"domain", "two.example"}})["status"], 0);
    EXPECT_EQ(m.read(m.file("two.example", "shadow")), shadow);
    EXPECT_FALSE(fs::exists(m.home() + "/mail/two.example/second"));
    EXPECT_FALSE(fs::exists(m.home() + "/mail/other-customer.example"));
}

TEST_F(MailAccounts, AGivenHashIsStoredAsGiven) {
    const std::string hash = MailFixture::openssl_hash(PASSWORD);
    ASSERT_EQ(add({{"email", "hashed"}, {"domain", "two.example"}, {"password_hash", hash}})["status"], 1);
    // The colons on both sides show that the field is the hash itself, neither hashed again nor
    // cut short.
    EXPECT_NE(m.read(m.file("two.example", "shadow")).find("hashed:" + hash + ":"), std::string::npos);
}

TEST_F(MailAccounts, ANameLikeAListAddressClashes) {
    m.fx().mkdir("/var/orvane/mailman/lists/team_two.example", 0755);
    EXPECT_EQ(add({{"email", "team-request"}, {"domain", "two.example"}})["status"], 0);
    EXPECT_EQ(add({{"email", "owner-team"}, {"domain", "two.example"}})["status"], 0);
    EXPECT_EQ(add({{"email", "team-notes"}, {"domain", "two.example"}})["status"], 1);
}

TEST_F(MailAccounts, TheFirstAccountOfATlsDomainSchedulesTheRebuild) {
    // The combined certificate file is what makes three.example a TLS domain here.
    m.fx().write("/var/orvane/ssl/domain_tls/three.example/combined", "cert");
    ASSERT_EQ(add({{"email", "a"}, {"domain", "three.example"}})["status"], 1);
    ASSERT_EQ(add({{"email", "b"}, {"domain", "three.example"}})["status"], 1);
    const std::string log = m.read(m.fx().path(std::string(Orvane::Wrapd::MailAccountHandlers::CALL_LOG)));
    std::size_t n = 0;
    // Counts the occurrences in the call log; two creations must leave exactly one, from the
    // first.
    for (auto p = log.find("SCHEDULE_MAIL_CONFIG_REBUILD"); p != std::string::npos;
         p = log.find("SCHEDULE_MAIL_CONFIG_REBUILD", p + 1))
        ++n;
    EXPECT_EQ(n, 1u) << log;
}

TEST_F(MailAccounts, ABareLocalPartActsOnTheMainDomainAndLeavesItsMailboxAlone) {
    // The local part "new" is also the name of a directory in the main mailbox, so removing the
    // account by that name alone would take the main mailbox's mail with it.
    m.fx().mkdir(std::string(MailFixture::HOME) + "/mail/new", 0750);
    m.fx().write(std::string(MailFixture::HOME) + "/mail/new/keep-me", "main mailbox mail");
    ASSERT_EQ(add({{"email", "new"}})["status"], 1);
    EXPECT_TRUE(has_line(m, "bob.example", "passwd", "new"));
    EXPECT_TRUE(fs::exists(m.home() + "/mail/new/keep-me"));

    ASSERT_EQ(m.call("delete_pop", {{"email", "new"}})["status"], 1);
    EXPECT_FALSE(has_line(m, "bob.example", "passwd", "new"));
    EXPECT_TRUE(fs::exists(m.home() + "/mail/new/keep-me"));
}

TEST_F(MailAccounts, DeleteKeepsTheMailboxOnRequestAndFollowsNoLink) {
    ASSERT_EQ(add({{"email", "keep"}, {"domain", "two.example"}})["status"], 1);
    ASSERT_EQ(m.call("delete_pop", {{"email", "keep@two.example"}, {"flags", "keepdir"}})["status"], 1);
    EXPECT_FALSE(has_line(m, "two.example", "shadow", "keep"));
    EXPECT_TRUE(fs::is_directory(m.home() + "/mail/two.example/keep/cur"));

    ASSERT_EQ(add({{"email", "gone"}, {"domain", "two.example"}})["status"], 1);
    // A link planted inside the mailbox points at data that must survive.
    m.fx().write("/srv/precious/data", "x");
    // A recursive removal that followed links would go through this one and delete the data file
    // outside the home.
    fs::create_directory_symlink(m.fx().path("/srv/precious"), m.home() + "/mail/two.example/gone/cur/planted");
    ASSERT_EQ(m.call("delete_pop", {{"email", "gone@two.example"}})["status"], 1);
    EXPECT_FALSE(fs::exists(m.home() + "/mail/two.example/gone"));
    EXPECT_TRUE(fs::exists(m.fx().path("/srv/precious/data")));
}

TEST_F(MailAccounts, AnotherCustomersDomainIsRefusedAndNothingChanges) {
    orvane_test::AccountsFixture::User eve = orvane_test::AccountsFixture::User::named("eve", 5002, "eve.example");
    m.fx().add_user(eve);
    // The same local part as in the refused calls, so a call that dropped the foreign domain and
    // fell back on the name would show in this passwd file.
    m.add_account("info", "two.example", "*");
    const std::string before = m.read(m.file("two.example", "passwd"));
    EXPECT_EQ(m.call("delete_pop", {{"email", "info@eve.example"}})["status"], 0);
    EXPECT_EQ(add({{"email", "info@eve.example"}})["status"], 0);
    EXPECT_EQ(m.read(m.file("two.example", "passwd")), before);
    EXPECT_FALSE(fs::exists(m.home() + "/etc/eve.example"));
}

TEST_F(MailAccounts, TheCreationIsRecordedWithItsDomainAndTheDomainsType) {
    const auto& analytics = Orvane::API::Email::API().at("add_pop").analytics;
    // The callback is run directly below, so its presence is asserted first; no account is created
    // in this test.
    ASSERT_TRUE(analytics && analytics->get_payload);
    EXPECT_TRUE(m.as_bob([&] {
        json main_op = json::object(), addon_op = json::object();
        analytics->get_payload(main_op, Orvane::Args(json{{"email", "a"}, {"domain", MailFixture::MAIN}}));
        analytics->get_payload(addon_op, Orvane::Args(json{{"email", "a"}, {"domain", "two.example"}}));
        return main_op == json{{"domain", MailFixture::MAIN}, {"domain_type", "main"}} &&
               addon_op == json{{"domain", "two.example"}, {"domain_type", "addon"}};
    }));
}

TEST_F(MailAccounts, DeleteDropsOnlyTheAccountsMailAnnotation) {
    namespace UM = Orvane::UserManager;
    const std::string db = m.home() + "/" + std::string(UM::Storage::DB_DIR) + "/" + std::string(UM::Storage::DB_NAME);
    // Without a sub-account store there is nothing to drop, and none is made.
    m.add_account("solo", "two.example", "*");
    ASSERT_EQ(m.call("delete_pop", {{"email", "solo@two.example"}})["status"], 1);
    EXPECT_FALSE(fs::exists(db));

    m.add_account("info", "two.example", "*");
    ASSERT_TRUE(m.as_bob([] {
        // One annotation shares the username under another service and one shares the service
        // under another username, so matching on either field alone would drop too much.
        for (const auto& [service, user] : {std::pair{"email", "info"}, {"ftp", "info"}, {"email", "sales"}})
            UM::Storage::store(UM::Annotation({{"service", service}, {"username", user}, {"domain", "two.example"},
                                               {"owner_guid", "OWNER"}, {"merged", 0}, {"dismissed_merge", 0}}));
        return true;
    }));
    auto r = m.call("delete_pop", {{"email", "info@two.example"}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    EXPECT_TRUE(m.as_bob([] {
        std::set<std::string> left;
        // Held by name so that it lives through the whole loop.
        const auto annotations = UM::Storage::list_annotations();
        for (const auto& a : annotations.all()) left.insert(a.service() + ":" + a.full_username());
        return left == std::set<std::string>{"ftp:info@two.example", "email:sales@two.example"};
    }));
}

}  // namespace
