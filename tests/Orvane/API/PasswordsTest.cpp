/*
 * Tests changing, checking, suspending and restoring mail passwords. Each test starts from four
 * logins with known hashes, calls the API as bob and then reads the shadow file itself. New hashes
 * are checked by having the openssl program recompute them from the stored salt, so the API's own
 * verify function is not the only judge. Further tests cover a write that fails half way and many
 * processes changing one file at once.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <crypt.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Orvane/Wrapd/MailAccountHandlers.hpp"
#include "tests/Orvane/API/MailFixture.hpp"
#include "tests/support/WrapdFixture.hpp"

namespace {

using orvane_test::MailFixture;
using json = nlohmann::json;

constexpr const char* NEW_PASSWORD = "Quartz-Violin-93-Meadow";

// The hash field of the login's shadow line ("" when there is none).
std::string stored_hash(const MailFixture& m, const std::string& domain, const std::string& local) {
    const std::string shadow = m.read(m.file(domain, "shadow"));
    std::size_t start = 0;
    while (start < shadow.size()) {
        auto end = shadow.find('\n', start);
        // On a last line without a line end, end is npos and the count becomes huge; substr then
        // simply takes the rest, and start moves to the end of the text.
        std::string line = shadow.substr(start, end - start);
        start = end == std::string::npos ? shadow.size() : end + 1;
        // The colon is part of the match, so "info" does not find "info2:...". The first matching
        // line wins.
        if (line.rfind(local + ":", 0) == 0) {
            auto rest = line.substr(local.size() + 1);
            return rest.substr(0, rest.find(':'));
        }
    }
    return "";
}

// The hash an independent implementation makes from the stored salt.
bool openssl_agrees(const std::string& password, const std::string& hash) {
    // In $6$fixture0salt$digest the last $ is at index 15, so the salt is the 12 characters from
    // index 3. For a bare "$6$" the last $ is at 2 and the result is false. A hash that still has
    // its "!!" in front is refused too, so callers cut that off first.
    auto salt_end = hash.rfind('$');
    if (hash.rfind("$6$", 0) != 0 || salt_end <= 3) return false;
    return MailFixture::openssl_hash(password, hash.substr(3, salt_end - 3)) == hash;
}

json verify(MailFixture& m, const std::string& address, const std::string& password) {
    return m.call("verify_password", {{"email", address}, {"password", password}});
}

// The login "info" exists in three domains with the same password, so a change made in the wrong
// domain shows up.
class MailPasswords : public ::testing::Test {
protected:
    void SetUp() override {
        m.add_account("info", "bob.example", MailFixture::openssl_hash("old-password"));
        m.add_account("info", "two.example", MailFixture::openssl_hash("old-password"));
        m.add_account("sales", "two.example", MailFixture::openssl_hash("sales-password"));
        m.add_account("info", "three.example", MailFixture::openssl_hash("old-password"));
    }
    MailFixture m;
};

TEST_F(MailPasswords, ChangeOnlyTheLoginsLineAndVerifyIt) {
    const std::string before_sales = stored_hash(m, "two.example", "sales");
    auto r = m.call("passwd_pop", {{"email", "info"}, {"domain", "two.example"}, {"password", NEW_PASSWORD}});
    ASSERT_EQ(r["status"], 1) << r.dump();

    const std::string hash = stored_hash(m, "two.example", "info");
    EXPECT_TRUE(openssl_agrees(NEW_PASSWORD, hash)) << hash;
    EXPECT_EQ(stored_hash(m, "two.example", "sales"), before_sales);
    // openssl_hash uses a fixed default salt, so hashing the old password again gives the same
    // text as in SetUp and proves the line untouched.
    EXPECT_EQ(stored_hash(m, "bob.example", "info"), MailFixture::openssl_hash("old-password"));
    struct stat st {};
    ASSERT_EQ(::stat(m.file("two.example", "shadow").c_str(), &st), 0);
    // Rewriting the file must keep the mode that add_account gave it, not one that depends on the
    // umask.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    EXPECT_EQ(verify(m, "info@two.example", NEW_PASSWORD)["data"], 1);
    EXPECT_EQ(verify(m, "info@two.example", "old-password")["data"], 0);
    EXPECT_EQ(verify(m, "sales@two.example", "sales-password")["data"], 1);
}

TEST_F(MailPasswords, AnExplicitDomainWinsOverTheAddressDomain) {
    auto r = m.call("passwd_pop",
                    {{"email", "info@three.example"}, {"domain", "two.example"}, {"password", NEW_PASSWORD}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    EXPECT_TRUE(openssl_agrees(NEW_PASSWORD, stored_hash(m, "two.example", "info")));
    EXPECT_EQ(stored_hash(m, "three.example", "info"), MailFixture::openssl_hash("old-password"));
}

TEST_F(MailPasswords, WebmailChangesOnlyTheLoggedInAddress) {
    m.appname = "webmail";
    m.authuser = "info@three.example";
    auto r = m.call("passwd_pop", {{"email", "info"}, {"domain", "bob.example"}, {"password", NEW_PASSWORD}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    EXPECT_TRUE(openssl_agrees(NEW_PASSWORD, stored_hash(m, "three.example", "info")));
    EXPECT_EQ(stored_hash(m, "bob.example", "info"), MailFixture::openssl_hash("old-password"));
}

TEST_F(MailPasswords, ASuspendedLoginStaysSuspendedAndStillCompares) {
    m.add_account("held", "two.example", "!!" + MailFixture::openssl_hash("old-password"));
    // The "!!" in front marks the login as suspended. Checking a password skips it, so the right
    // password still gives 1.
    EXPECT_EQ(verify(m, "held@two.example", "old-password")["data"], 1);
    auto r = m.call("passwd_pop", {{"email", "held@two.example"}, {"password", NEW_PASSWORD}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    const std::string held = stored_hash(m, "two.example", "held");
    // The change must put the new hash behind the marker; losing it would let a password change
    // lift the suspension. An ASSERT comes first because substr(2) below relies on the marker.
    ASSERT_EQ(held.substr(0, 2), "!!");
    EXPECT_TRUE(openssl_agrees(NEW_PASSWORD, held.substr(2)));
}

TEST_F(MailPasswords, SuspendAndUnsuspendTheLogin) {
    // Suspending goes through wrapd, so its handlers are registered and it is started before the
    // first call.
    Orvane::Wrapd::MailAccountHandlers::register_handlers();
    orvane_test::WrapdFixture wrapd;
    wrapd.start();
    ASSERT_EQ(m.call("suspend_login", {{"email", "info@two.example"}})["status"], 1);
    EXPECT_EQ(stored_hash(m, "two.example", "info").substr(0, 2), "!!");
    auto again = m.call("suspend_login", {{"email", "info@two.example"}});
    // Suspending twice is no failure but gives one message. Had a second "!!" been added, the hash
    // checks below would fail, as they cut off just two characters.
    EXPECT_EQ(again["messages"].size(), 1u) << again.dump();

    ASSERT_EQ(m.call("passwd_pop", {{"email", "info@two.example"}, {"password", NEW_PASSWORD}})["status"], 1);
    const std::string hash = stored_hash(m, "two.example", "info");
    ASSERT_EQ(hash.substr(0, 2), "!!");
    EXPECT_TRUE(openssl_agrees(NEW_PASSWORD, hash.substr(2)));

    auto v = verify(m, "info@two.example", NEW_PASSWORD);
    EXPECT_EQ(v["data"], 1);
    // Verification of a suspended login succeeds, with one message beside the result.
    EXPECT_EQ(v["messages"].size(), 1u) << v.dump();

    ASSERT_EQ(m.call("unsuspend_login", {{"email", "info@two.example"}})["status"], 1);
    EXPECT_TRUE(openssl_agrees(NEW_PASSWORD, stored_hash(m, "two.example", "info")));
}

TEST_F(MailPasswords, StoredHashesThatCryptRefusesNeverVerify) {
    // None of these is a complete crypt hash. With the password "*" the stored "*" also catches a
    // plain text comparison, and the empty hash catches one that treats "no hash" as a match.
    for (const std::string hash : {"", "*", "!", "!!", "x", "$6$"}) {
        // A new fixture for each hash: add_account appends, and m already has an info line in
        // two.example that would be found first.
        MailFixture f;
        f.add_account("info", "two.example", hash);
        for (const std::string pw : {"", "x", "*", "anything"}) {
            auto v = f.call("verify_password", {{"email", "info@two.example"}, {"password", pw.empty() ? "a" : pw}});
            // Both a 0 and a failed call are fine here; just a match is ruled out.
            EXPECT_NE(v["data"], 1) << "hash '" << hash << "' password '" << pw << "': " << v.dump();
        }
    }
}

TEST_F(MailPasswords, ALoginWithoutAShadowLineIsAFailure) {
    // The mailbox exists, the shadow line does not.
    m.fx().mkdir(std::string(MailFixture::HOME) + "/mail/two.example/ghost", 0750);
    auto v = verify(m, "ghost@two.example", "whatever");
    EXPECT_EQ(v["status"], 0);
    // The error has to name the full address, so the user can see which login is meant.
    EXPECT_NE(v["errors"].dump().find("ghost@two.example"), std::string::npos) << v.dump();
    EXPECT_EQ(m.call("passwd_pop", {{"email", "nobody@two.example"}, {"password", NEW_PASSWORD}})["status"], 0);
}

TEST_F(MailPasswords, AFailedWriteLeavesTheShadowFileAsItWas) {
    const std::string before = m.read(m.file("two.example", "shadow"));
    // Writing the new text fails part way (as at a full disk or quota).
    m.fsize_limit = static_cast<long>(before.size() / 2);
    auto r = m.call("passwd_pop", {{"email", "info@two.example"}, {"password", NEW_PASSWORD}});
    m.fsize_limit = 0;
    EXPECT_EQ(r["status"], 0) << r.dump();
    // Equal content shows that the failed text never took the place of the old file, not even in
    // part.
    EXPECT_EQ(m.read(m.file("two.example", "shadow")), before);
}

// All twenty logins share one shadow file, and each change rewrites it. Without locking, a process
// could write back a copy read before another's change, and that login would be left with its "*".
TEST_F(MailPasswords, ConcurrentChangesOfDifferentLoginsAllLand) {
    constexpr int N = 20;
    for (int i = 0; i < N; ++i) m.add_account("user" + std::to_string(i), "three.example", "*");
    std::vector<pid_t> kids;
    for (int i = 0; i < N; ++i) {
        // Each child makes its own call, which forks once more. Results don't mix because their
        // file names hold the id of the calling process.
        pid_t pid = ::fork();
        if (pid == 0) {
            auto r = m.call("passwd_pop", {{"email", "user" + std::to_string(i) + "@three.example"},
                                           {"password", std::string(NEW_PASSWORD) + std::to_string(i)}});
            // A child can't report through the test framework, so it prints the answer and passes
            // the outcome on as its exit code. _exit then skips the destructors of the fixture
            // copied by fork, which the parent and the other children still use.
            if (r["status"] != 1) std::fprintf(stderr, "%s\n", r.dump().c_str());
            ::_exit(r["status"] == 1 ? 0 : 1);
        }
        kids.push_back(pid);
    }
    // All children are waited for before the file is read, so the checks below see the final
    // state.
    for (pid_t pid : kids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Each login has a password of its own, so a hash that landed on the wrong line is noticed as
    // well.
    for (int i = 0; i < N; ++i) {
        EXPECT_TRUE(openssl_agrees(std::string(NEW_PASSWORD) + std::to_string(i),
                                   stored_hash(m, "three.example", "user" + std::to_string(i))))
            << i;
    }
    EXPECT_EQ(stored_hash(m, "three.example", "info"), MailFixture::openssl_hash("old-password"));
}

}  // namespace
