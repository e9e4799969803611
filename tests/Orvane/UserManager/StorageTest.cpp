/*
 * Runs the sub-account store against a real database file in bob's home and checks what it
 * creates, returns and refuses. Every test body runs as bob through as_bob, and its outcome comes
 * back as one bool. Inside a body a failed CHILD_CHECK returns false from the lambda, so the first
 * failure ends the body and the EXPECT_TRUE outside reports it. Records are built from JSON,
 * stored, then read back by list, by lookup or through the hooks that other modules call.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "Orvane/ContactInfo/Challenge/Hooks.hpp"
#include "Orvane/CustInfo/Hooks.hpp"
#include "Orvane/DBI.hpp"
#include "Orvane/SQLite/Savepoint.hpp"
#include "Orvane/UserManager/Storage.hpp"
#include "tests/Orvane/UserManager/StoreFixture.hpp"

using nlohmann::json;
using Orvane::UserManager::Annotation;
using Orvane::UserManager::Record;
namespace Storage = Orvane::UserManager::Storage;

namespace {

// Keys in extra are laid over the defaults, so they add or replace fields. Two calls share
// username and domain unless extra changes them, which makes the second one collide in the store.
Record alice(json extra = json::object()) {
    json a = {{"type", "sub"}, {"username", "alice"}, {"domain", "example.com"}, {"password_hash", "$6$s$h"},
              {"synced_password", 1}};
    for (auto it = extra.begin(); it != extra.end(); ++it) a[it.key()] = it.value();
    return Record(a);
}

}  // namespace

TEST_F(StoreTest, MissingDatabaseReadsEmptyAndCreatesNothing) {
    EXPECT_TRUE(as_bob([&] {
        CHILD_CHECK(Storage::list_users().empty());
        CHILD_CHECK(Storage::list_annotations().all().empty());
        CHILD_CHECK(Storage::lookup_user({{"guid", "X"}}) == nullptr);
        // The three reads above must not create the directory as a side effect of opening the
        // database.
        CHILD_CHECK(!exists(home() + "/.subaccounts"));
        return true;
    }));
    // The superuser never opens it.
    EXPECT_THROW(Storage::dbh(), Orvane::Exception::Generic);
    // The refusal has to come before anything is created, so the directory is still absent after
    // the throw.
    EXPECT_FALSE(exists(home() + "/.subaccounts"));
}

TEST_F(StoreTest, ZeroLengthFileGetsTheSchema) {
    EXPECT_TRUE(as_bob([&] {
        ::mkdir((home() + "/.subaccounts").c_str(), 0700);
        // Opening and closing the stream leaves a file of 0 bytes. The store must therefore look
        // for the schema and not take the file's existence as proof of it. The directory is made
        // first because ofstream creates no parents.
        std::ofstream(home() + "/.subaccounts/store.sqlite").close();
        auto dbh = Storage::dbh();
        CHILD_CHECK(Storage::Versions::recorded_version(dbh) == "1");
        Record r = alice();
        Storage::store(r);
        CHILD_CHECK(Storage::list_users().size() == 1);
        return true;
    }));
}

TEST_F(StoreTest, TwoProcessesOpeningANewDatabaseAtOnceBothStore) {
    EXPECT_TRUE(as_bob([&] {
        // The pipe is a starting gate. Nothing is written to it; closing the last write end
        // releases both children together.
        int go[2];
        CHILD_CHECK(::pipe(go) == 0);
        pid_t kids[2];
        for (int i = 0; i < 2; ++i) {
            kids[i] = ::fork();
            // The child's branch must end in _exit. Falling out of it would let the child fork
            // again in the loop and run the parent's checks.
            if (kids[i] == 0) {
                ::close(go[1]);
                // read gives end of file only once no process holds a write end, so a child that
                // kept its own copy open would block here for good.
                char c;
                (void)!::read(go[0], &c, 1);  // both start when the pipe closes
                bool ok = false;
                try {
                    // The names differ (i = 0 stores "two", i = 1 stores "one"), so neither store
                    // is a duplicate and a failure points to the two openings getting in each
                    // other's way.
                    Record r(json{{"type", "sub"}, {"username", i ? "one" : "two"}, {"domain", "example.com"},
                                  {"synced_password", 1}});
                    Storage::store(r);
                    ok = true;
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "store failed: %s\n", e.what());
                }
                ::_exit(ok ? 0 : 1);
            }
        }
        ::close(go[0]);
        ::close(go[1]);
        bool ok = true;
        // Both children are waited for even if the first failed. WIFEXITED is tested first because
        // a child killed by a signal has no exit status to read.
        for (pid_t k : kids) {
            int status = 0;
            ::waitpid(k, &status, 0);
            ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        CHILD_CHECK(ok);
        // Two rows show that neither child's creation of the schema wiped out the other's record.
        CHILD_CHECK(Storage::list_users().size() == 2);
        CHILD_CHECK(Storage::Versions::recorded_version(Storage::dbh()) == "1");
        return true;
    }));
}

TEST_F(StoreTest, PrivateFilesDuplicateStoreThrowsWithTheFirstRecordAndAnnotationsUpdate) {
    EXPECT_TRUE(as_bob([&] {
        Record first = alice();
        Storage::store(first);
        // Zeroed, so a stat that fails without filling it leaves mode 0 and the check below fails.
        struct stat st {};
        ::stat((home() + "/.subaccounts/store.sqlite").c_str(), &st);
        CHILD_CHECK((st.st_mode & 0777) == 0600);
        ::stat((home() + "/.subaccounts").c_str(), &st);
        CHILD_CHECK((st.st_mode & 0777) == 0700);
        // Same username and domain as the first record; only real_name differs, which does not
        // make it a new account.
        Record second = alice({{"real_name", "Another"}});
        try {
            Storage::store(second);
            // Reached only if store returned. The negated string literal is false, so the check
            // fails and prints its text.
            CHILD_CHECK(!"no exception");
        } catch (const Orvane::UserManager::AlreadyExists& e) {
            CHILD_CHECK(e.get("existing")["guid"] == first.guid());
            // The exception carries the stored record without its password hash, although alice()
            // set one.
            CHILD_CHECK(!e.get("existing").contains("password_hash"));
        }
        CHILD_CHECK(Storage::list_users().size() == 1);

        // owner_guid ties the annotation to the sub-account stored above.
        json a = {{"service", "ftp"}, {"username", "alice"}, {"domain", "example.com"}, {"owner_guid", first.guid()},
                  {"merged", 0}};
        Storage::store(Annotation(a));
        a["merged"] = 1;
        // Only merged has changed, so this updates the existing row. Unlike a second user record,
        // a second annotation does not throw, and the list still has one entry.
        Storage::store(Annotation(a));
        auto list = Storage::list_annotations();
        CHILD_CHECK(list.all().size() == 1);
        CHILD_CHECK(list.all()[0].merged());
        // A merged annotation enables the service in lists and lookups.
        auto found = Storage::lookup_user({{"guid", first.guid()}});
        CHILD_CHECK(found && found->has_service("ftp"));
        return true;
    }));
}

TEST_F(StoreTest, LookupComparesExactlyAndRefusesUnknownColumns) {
    EXPECT_TRUE(as_bob([&] {
        Record r = alice();
        Storage::store(r);
        CHILD_CHECK(Storage::lookup_user({{"username", "alice"}, {"domain", "example.com"}}) != nullptr);
        // The username is compared with regard to case: "Alice" does not find "alice".
        CHILD_CHECK(Storage::lookup_user({{"username", "Alice"}, {"domain", "example.com"}}) == nullptr);
        // A further condition narrows the match. Username and domain fit but has_invite 1 does
        // not, so the answer is null and not an exception.
        CHILD_CHECK(Storage::lookup_user({{"username", "alice"}, {"domain", "example.com"}, {"has_invite", 1}}) ==
                    nullptr);
        try {
            // The keys name columns, which SQL cannot bind as it binds values, so a key that is no
            // known column has to be refused. Another exception type would reach as_bob and fail
            // the test.
            Storage::lookup_user({{"username", "alice"}, {"1=1; --", 1}});
            CHILD_CHECK(!"no exception");
        } catch (const Orvane::Exception::InvalidParameter&) {
        }
        return true;
    }));
}

TEST_F(StoreTest, RowThatFailsValidationIsLeftOutOfLists) {
    EXPECT_TRUE(as_bob([&] {
        Record good = alice();
        Storage::store(good);
        Record bad(json{{"type", "sub"}, {"username", "zed"}, {"domain", "example.com"}});
        Storage::store(bad);
        // Written straight into the table, past the checks of Record, so the stored row no longer
        // makes a valid record when it is read.
        Storage::dbh()->do_("UPDATE users SET phone_number = ? WHERE username = ?", {"555-0100", "zed"});
        auto list = Storage::list_users();
        // One unreadable row costs only itself: the list still gives alice and does not throw.
        CHILD_CHECK(list.size() == 1);
        CHILD_CHECK(list[0]->get("username") == "alice");
        return true;
    }));
}

TEST_F(StoreTest, SavepointRules) {
    EXPECT_TRUE(as_bob([&] {
        auto dbh = Storage::dbh();
        dbh->exec("CREATE TABLE t (v integer)");
        {
            // The braces matter, since the savepoint's destructor runs at the end of the block.
            // Here the insert is kept by release, and a second release must throw.
            Orvane::SQLite::Savepoint sp(dbh);
            dbh->do_("INSERT INTO t (v) VALUES (?)", {1});
            sp.release();
            try {
                sp.release();
                CHILD_CHECK(!"no exception");
            } catch (const Orvane::Exception::Generic&) {
            }
        }
        {
            // Not released, so the insert of 2 is undone when the block ends.
            Orvane::SQLite::Savepoint discarded(dbh);
            dbh->do_("INSERT INTO t (v) VALUES (?)", {2});
        }
        // Two inserts, one released and one discarded: 1 row is left.
        CHILD_CHECK(dbh->selectall_arrayref("SELECT v FROM t").size() == 1);
        return true;
    }));
}

TEST_F(StoreTest, ContactInformationAsksTheStoreForSubAccounts) {
    EXPECT_TRUE(as_bob([&] {
        const auto& lookup = Orvane::CustInfo::Hooks::get().lookup_user;
        // Asked before the store as well, so the later hit can only come from the new record.
        CHILD_CHECK(!lookup("alice", "example.com"));
        Record r = alice();
        Storage::store(r);
        CHILD_CHECK(lookup("alice", "example.com"));
        return true;
    }));
}

TEST_F(StoreTest, TheChallengeReadsTheSubAccountsContactAddress) {
    EXPECT_TRUE(as_bob([&] {
        // These are the default hooks, so the test covers the real path from the challenge to the
        // store.
        const auto lookup = Orvane::ContactInfo::Challenge::Hooks::defaults().lookup_user;
        CHILD_CHECK(!lookup("alice", "example.com"));
        Record r = alice({{"alternate_email", "alice@elsewhere.example"}});
        Storage::store(r);
        auto found = lookup("alice", "example.com");
        // found is tested before it is dereferenced; a miss fails the check instead of crashing
        // the child.
        CHILD_CHECK(found && found->alternate_email == "alice@elsewhere.example");
        return true;
    }));
}
