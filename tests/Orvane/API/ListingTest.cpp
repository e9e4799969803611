/*
 * Checks which mail accounts the listing calls return, and in what order, for four accounts that
 * differ in disk use. SetUp creates the accounts and then writes a matching accounts database,
 * from which the tests take known usage figures without having to store any mail. The tests then
 * vary one thing each: the calling application, the quota filter, sorting with paging, the regex
 * and the selected domain.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/Orvane/API/MailFixture.hpp"

namespace {

using orvane_test::MailFixture;
using json = nlohmann::json;
constexpr long long MIB = 1048576;

// Keeps the order of the records, which the paging test depends on. A record without an email
// gives an empty string and so shows up as a mismatch.
std::vector<std::string> emails(const json& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r.value("email", ""));
    return out;
}

// The accounts database with the given disk use per address.
void write_db(MailFixture& m, const json& used) {
    json db = {{"__version", 3}};
    for (auto& [address, bytes] : used.items()) {
        const auto at = address.find('@');
        const std::string login = address.substr(0, at), domain = address.substr(at + 1);
        db[domain]["accounts"][login] = {{"diskquota", 100 * MIB}, {"diskused", bytes}, {"disk_mtime", 2000000000},
                                         {"UUID", "u-" + login}, {"suspended_login", 0}};
        db[domain]["shadow_mtime"] = 2000000000;
        db[domain]["quota_mtime"] = 2000000000;
        db[domain]["disk_mtime"] = 2000000000;
    }
    // The count is filled in once all accounts are in place. __version is a plain number beside
    // the domains, so the is_object test passes over it.
    for (auto& [domain, entry] : db.items())
        if (entry.is_object()) entry["account_count"] = entry["accounts"].size();
    const std::string path = std::string(MailFixture::HOME) + "/.orvane/email_accounts.json";
    m.fx().mkdir(std::string(MailFixture::HOME) + "/.orvane", 0700);
    m.fx().write(path, db.dump(), 0600);
    // Directory and file are handed to the account's user, as both are private to their owner by
    // mode 0700 and 0600.
    [[maybe_unused]] int rc = ::chown(m.fx().path(std::string(MailFixture::HOME) + "/.orvane").c_str(), MailFixture::UID,
                                      MailFixture::UID);
    rc = ::chown(m.fx().path(path).c_str(), MailFixture::UID, MailFixture::UID);
}

class MailListing : public ::testing::Test {
protected:
    void SetUp() override {
        // Each quota is 100 MiB, so 95 MiB is exactly 95 percent. 949 * MIB / 10 is 94.9 MiB, or
        // 99509862 bytes in whole numbers, just below the 99614720 bytes of the limit.
        const json used = {{"full@two.example", 95 * MIB}, {"almost@two.example", 949 * MIB / 10},
                           {"empty@three.example", 0}, {"half@bob.example", 50 * MIB}};
        for (auto& [address, bytes] : used.items()) {
            const auto at = address.find('@');
            m.add_account(address.substr(0, at), address.substr(at + 1), "*", 100 * MIB);
        }
        write_db(m, used);
    }
    MailFixture m;
};

// Four accounts exist, but a webmail session gets the record of its own login alone.
TEST_F(MailListing, WebmailSeesOneRecord) {
    m.appname = "webmail";
    m.authuser = "full@two.example";
    auto r = m.call("list_pops", json::object());
    EXPECT_EQ(emails(r["data"]), std::vector<std::string>{"full@two.example"});
}

TEST_F(MailListing, NearQuotaOnlyDrawsTheLineAtNinetyFivePercent) {
    auto r = m.call("list_pops_with_disk", {{"near_quota_only", 1}, {"no_validate", 1}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    EXPECT_EQ(emails(r["data"]), std::vector<std::string>{"full@two.example"});
}

TEST_F(MailListing, PagingSortedByDiskUseSortsBeforeThePage) {
    auto r = m.call("list_pops_with_disk", {{"no_validate", 1},
                                            {"api.sort_column", "_diskused"},
                                            {"api.sort_method", "numeric"},
                                            {"api.sort_reverse", 1},
                                            {"api.paginate_start", 1},
                                            {"api.paginate_size", 2}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    // By falling use the accounts are full, almost, half and empty, and a page of two takes the
    // first pair. Cutting the page before sorting could put other accounts on it.
    EXPECT_EQ(emails(r["data"]), (std::vector<std::string>{"full@two.example", "almost@two.example"}));
}

TEST_F(MailListing, ARegexThatMatchesNothingListsNothing) {
    auto r = m.call("list_pops", {{"regex", "^nomatch$"}, {"no_validate", 1}});
    EXPECT_EQ(r["data"], json::array());
    EXPECT_EQ(m.call("list_pops", {{"regex", "("}})["status"], 0);
}

TEST_F(MailListing, MailDomainsMarkTheSelectedDomainOfAnAddress) {
    auto r = m.call("list_mail_domains", {{"select", "someone@two.example"}});
    ASSERT_EQ(r["data"].size(), 3u);
    EXPECT_EQ(r["data"][0]["domain"], "bob.example");
    // The select key is present on two.example, the part behind the "@", and absent from the other
    // two domains.
    for (const auto& d : r["data"]) EXPECT_EQ(d.contains("select"), d["domain"] == "two.example") << d.dump();
}

}  // namespace
