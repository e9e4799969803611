/*
 * Checks when a mail account counts as existing: its directory must lie under
 * mail/<domain>/<login> in the owner's home. The fixture makes one such directory and one plain
 * file beside it. pop_exists and pop_exists_or_die refuse the superuser, so their lookups run
 * through run_as, while pop_exists_specify_homedir is given the home and is called directly.
 */
#include <gtest/gtest.h>

#include "Orvane/Email/Exists.hpp"
#include "tests/support/AccountsFixture.hpp"

namespace {

using orvane_test::AccountsFixture;
namespace Exists = Orvane::Email::Exists;

constexpr uid_t BOB = 4100;

class EmailExists : public ::testing::Test {
protected:
    void SetUp() override {
        fx.add_user(AccountsFixture::User::named("bob", BOB, "bob.example"));
        fx.mkdir("/home/bob/mail");
        fx.mkdir("/home/bob/mail/bob.example");
        fx.mkdir("/home/bob/mail/bob.example/alice");
        fx.write("/home/bob/mail/bob.example/plainfile", "");
    }
    AccountsFixture fx;
};

TEST_F(EmailExists, MailboxDirectoryUnderTheHome) {
    EXPECT_EQ(Exists::mailbox_dir("/home/bob", "bob.example", "alice"), "/home/bob/mail/bob.example/alice");
}

TEST_F(EmailExists, TableOfLoginsAndDomains) {
    struct Case {
        const char* login;
        const char* domain;
        int want;
    };
    // Some refused names would reach a real directory if simply joined: ".." gives /home/bob/mail,
    // an empty login gives the domain's own directory, and "bob.example/alice" with "." gives
    // alice's mailbox.
    const Case cases[] = {
        {"alice", "bob.example", 1},
        {"nobody", "bob.example", 0},     // no such directory
        {"plainfile", "bob.example", 0},  // not a directory
        {"alice", "other.example", 0},
        {"..", "bob.example", 0},          // node names only
        {"alice", "..", 0},
        {"bob.example/alice", ".", 0},
        {"", "bob.example", 0},
        {"alice", "", 0},
    };
    // The callback hands back a single bool, which cannot say which row failed; the loop after it
    // names the row.
    ASSERT_TRUE(AccountsFixture::run_as(BOB, BOB, [&] {
        bool ok = true;
        for (const auto& c : cases) {
            if (Exists::pop_exists(c.login, c.domain) != c.want) ok = false;
        }
        return ok;
    }));
    for (const auto& c : cases)
        EXPECT_EQ(Exists::pop_exists_specify_homedir(c.login, c.domain, "/home/bob"), c.want)
            << c.login << "@" << c.domain;
}

TEST_F(EmailExists, OrDieNamesTheAccount) {
    ASSERT_TRUE(AccountsFixture::run_as(BOB, BOB, [] {
        Exists::pop_exists_or_die("alice", "bob.example");
        // Joins the exception's name field and its message so one comparison covers both. With an
        // empty domain the name is the bare login, without an "@".
        auto text = [](const char* login, const char* domain) -> std::string {
            try {
                Exists::pop_exists_or_die(login, domain);
            } catch (const Exists::NotFound& e) {
                return e.get("name").get<std::string>() + "|" + e.to_string_no_id();
            }
            return "no throw";
        };
        return text("carol", "bob.example") == "carol@bob.example|The mail account “carol@bob.example” does not exist." &&
               text("carol", "") == "carol|The mail account “carol” does not exist.";
    }));
}

TEST_F(EmailExists, RefusesTheSuperuser) {
    EXPECT_THROW(Exists::pop_exists("alice", "bob.example"), Orvane::Exception::Generic);
    EXPECT_THROW(Exists::pop_exists_or_die("alice", "bob.example"), Orvane::Exception::Generic);
}

}  // namespace
