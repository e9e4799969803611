/*
 * Checks the merged view of a user's accounts: stored records, annotations, mail and FTP accounts
 * go in, and one list of typed entries comes out. Account files are written first, then a block
 * run as bob stores records and reads the listing back. The other tests cover the issues derived
 * from FTP usage and the naming of cache files.
 */
#include <filesystem>

#include "Orvane/UserManager.hpp"
#include "tests/Orvane/UserManager/StoreFixture.hpp"

using nlohmann::json;
namespace UM = Orvane::UserManager;
namespace Storage = Orvane::UserManager::Storage;

namespace {

// Returns the first match, or null so that callers can test for absence. The pointer aims into the
// list, which must outlive it.
const json* find(const json& list, const std::string& type, const std::string& user) {
    for (const auto& e : list) {
        if (e["type"] == type && e["username"] == user) return &e;
    }
    return nullptr;
}

}  // namespace

TEST_F(StoreTest, ListingMergesDismissesAndOffersHypotheticalEntries) {
    // 104857600 bytes are 100 * 1048576, which the listing must report as a quota of 100.
    mail_account("alice", "example.com", "$6$s$h", 104857600);
    for (const char* local : {"carol", "dave", "erin"}) mail_account(local, "example.com", "$6$s$h");
    fx.write("/home/bob/.ftpaccounts.json", json::parse(R"({
        "carol@example.com": {"type": "sub", "homedir": "/home/bob/carol", "quota": 0},
        "bob": {"type": "main", "homedir": "/home/bob", "quota": 0},
        "bob_logs": {"type": "logaccess", "homedir": "/home/bob/logs", "quota": 0},
        "stray": {"type": "sub", "homedir": "/home/bob/stray", "quota": 0}
    })").dump());
    EXPECT_TRUE(as_bob([&] {
        UM::Record alice(json{{"type", "sub"}, {"username", "alice"}, {"domain", "example.com"}, {"synced_password", 1}});
        Storage::store(alice);
        // The annotation ties the mail account to alice's record through owner_guid; with merged =
        // 1 the account is expected inside her entry and not on its own.
        Storage::store(UM::Annotation({{"service", "email"}, {"username", "alice"}, {"domain", "example.com"},
                                       {"owner_guid", alice.guid()}, {"merged", 1}}));
        Storage::store(UM::Annotation({{"service", "email"}, {"username", "erin"}, {"domain", "example.com"},
                                       {"dismissed_merge", 1}}));
        const json list = UM::list_users();

        // The account owner's own entry closes the list and has all three services enabled.
        CHILD_CHECK(list.back()["type"] == "orvane");
        CHILD_CHECK(list.back()["username"] == "bob");
        for (const char* s : {"email", "ftp", "filedav"}) CHILD_CHECK(list.back()["services"][s]["enabled"] == 1);

        const json* a = find(list, "sub", "alice");
        CHILD_CHECK(a && (*a)["services"]["email"]["enabled"] == 1 && (*a)["services"]["email"]["quota"] == 100);
        CHILD_CHECK(!find(list, "service", "alice"));  // only inside its sub-account

        // carol has both a mail and an FTP account under one full name but no stored record, so
        // the list offers a sub-account that could join the two.
        const json* carol = find(list, "hypothetical", "carol");
        CHILD_CHECK(carol && (*carol)["merge_candidates"].size() == 2);
        for (const auto& m : (*carol)["merge_candidates"]) CHILD_CHECK(m["has_siblings"] == 1);

        const json* dave = find(list, "service", "dave");
        CHILD_CHECK(dave && (*dave)["has_siblings"] == 0 && (*dave)["dismissed"] == 0);
        const json* erin = find(list, "service", "erin");
        CHILD_CHECK(erin && (*erin)["dismissed"] == 1);

        CHILD_CHECK(!find(list, "service", "bob"));  // the main FTP login has no domain
        // A logaccess login is listed but fixed: its password cannot be set and it cannot be
        // deleted.
        const json* logs = find(list, "service", "bob_logs");
        CHILD_CHECK(logs && (*logs)["special"] == 1 && (*logs)["can_set_password"] == 0 && (*logs)["can_delete"] == 0);
        const json* stray = find(list, "service", "stray");  // a bare login gets the main domain
        CHILD_CHECK(stray && (*stray)["domain"] == "example.com");

        // lookup_user gives the one listing record with its services absorbed.
        auto fresh = UM::lookup_user(alice.guid());
        CHILD_CHECK(fresh->get("type") == "sub" && fresh->has_service("email"));
        CHILD_CHECK(!exists(home() + "/" + std::string(UM::CACHE_DIR)));  // use_cache is off
        return true;
    }));
}

// Quotas are in MiB and _diskused in bytes. With a quota of 10 the limit is 10485760 bytes;
// 8388608 is exactly 80 percent and warns, one byte less does not, and the full limit is an error.
// A quota of 0 sets no limit, so even 999999999 bytes raise nothing.
TEST_F(StoreTest, FtpQuotaIssues) {
    fx.write("/home/bob/.ftpaccounts.json", json::parse(R"({
        "none@example.com": {"quota": 0, "_diskused": 999999999},
        "near@example.com": {"quota": 10, "_diskused": 8388608},
        "full@example.com": {"quota": 10, "_diskused": 10485760},
        "fine@example.com": {"quota": 10, "_diskused": 8388607}
    })").dump());
    EXPECT_TRUE(as_bob([&] {
        UM::Groups groups;
        UM::gather_ftp_accounts(groups);
        auto issues = [&](const char* full) { return groups.at(full).front()->issues(); };
        CHILD_CHECK(issues("none@example.com").empty());
        CHILD_CHECK(issues("fine@example.com").empty());
        CHILD_CHECK(issues("near@example.com").size() == 1 && issues("near@example.com")[0]["type"] == "warning");
        CHILD_CHECK(issues("full@example.com").size() == 1 && issues("full@example.com")[0]["type"] == "error");
        CHILD_CHECK(issues("full@example.com")[0]["service"] == "ftp");
        return true;
    }));
}

TEST_F(StoreTest, ListCacheIsNamedByTheDigestOfItsKey) {
    EXPECT_TRUE(as_bob([&] {
        UM::use_cache = true;
        // The guid holds slashes and dots, so a cache file named after it directly would land
        // outside the directory. A digest has a fixed length, here 64 characters, and using the
        // same key twice must leave one file.
        const json first = UM::list_users({.flat = false, .guid = "../../../etc/passwd"});
        const json again = UM::list_users({.flat = false, .guid = "../../../etc/passwd"});
        CHILD_CHECK(first == again);
        int files = 0;
        for (const auto& e : std::filesystem::directory_iterator(home() + "/" + std::string(UM::CACHE_DIR))) {
            CHILD_CHECK(e.path().filename().string().size() == 64);
            ++files;
        }
        CHILD_CHECK(files == 1);
        return true;
    }));
}
