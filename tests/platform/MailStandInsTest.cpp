/*
 * Checks alias-file editing, the suspension prefix on webmail password hashes and the mail calls
 * served by the helper daemon. Tests that need accounts build an AccountsFixture first and use its
 * path() to find the files they inspect. Alias edits gather in the object that Aliases::open
 * returns and reach the disk at save(), after which the test reads the raw text and the file's
 * attributes. The helper tests register their handlers, start the server and then go through
 * AdminBin::Call, switching user with run_as where the answer depends on who asks.
 */
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Orvane/AcctUtils/Files.hpp"
#include "Orvane/AdminBin/Call.hpp"
#include "Orvane/JSON.hpp"
#include "Orvane/Exception.hpp"
#include "platform/Orvane/Email/Aliases.hpp"
#include "platform/Orvane/Security/Authn/Webmail/Password.hpp"
#include "platform/Orvane/Wrapd/MailAccountHandlers.hpp"
#include "platform/Orvane/Wrapd/MailHandlers.hpp"
#include "platform/Orvane/Wrapd/Server.hpp"
#include "tests/support/WrapdFixture.hpp"
#include "tests/support/AccountsFixture.hpp"

namespace {

using Orvane::Email::Aliases;
using Strings = std::vector<std::string>;

// The result is the path as the system names it. Wrap it in fx.path() before handing it to chown,
// stat or read_file; fx.write() takes it as it is.
std::string valiases(const std::string& domain) {
    return std::string(Orvane::AcctUtils::Files::VALIASES_DIR) + "/" + domain;
}

TEST(EmailAliases, SplitsOnlyAtBareCommas) {
    // Commas inside quotes or after a backslash do not split, and the quotes and the backslash
    // stay in the result. Blanks around a piece are trimmed, and the empty piece between ",," is
    // dropped, so four destinations remain.
    EXPECT_EQ(Aliases::split_destinations(" a@x.com ,\"|/bin/prog a,b\", c\\,d ,, e "),
              (Strings{"a@x.com", "\"|/bin/prog a,b\"", "c\\,d", "e"}));
}

TEST(EmailAliases, ReadEditSaveKeepsOwnerAndMode) {
    orvane_test::AccountsFixture fx;
    fx.add_user(orvane_test::AccountsFixture::User::named("bob", 5001, "bob.example"));
    fx.write(valiases("bob.example"), "info: a@x.com, \"b, c\"@y.com\n*: :fail: no\n", 0644);
    // Mode 0644 and group 12 are chosen to be noticed: a new alias file gets 0640, so a save that
    // fell back to defaults would fail the checks at the end.
    ASSERT_EQ(::chown(fx.path(valiases("bob.example")).c_str(), 5001, 12), 0);

    auto w = Aliases::open("bob.example", true);
    EXPECT_EQ(w->get_aliases(), Strings{"info"});
    // The comma in the quoted local part belongs to the address, so the line holds two
    // destinations, not three.
    EXPECT_EQ(w->get_destinations("info"), (Strings{"a@x.com", "\"b, c\"@y.com"}));
    // The default destination is the "*" line. Its value contains colons itself, so only the first
    // colon on the line ends the name.
    EXPECT_EQ(w->get_default_destination(), ":fail: no");
    // A reader takes no lock, so it can look while the writer holds the file.
    EXPECT_EQ(Aliases::open("bob.example", false)->get_destinations("info").size(), 2u);

    // The result tells whether something was removed, so the same call made again returns false.
    EXPECT_TRUE(w->remove("info", "a@x.com"));
    EXPECT_FALSE(w->remove("info", "a@x.com"));
    w->add("sales", "s@x.com");
    w->set_default_destination("bob");
    // A newline in a destination would start a line of its own in the file, here an alias for root
    // that runs a shell. The refused add must also leave nothing behind: no "x" entry appears in
    // the saved text.
    EXPECT_THROW(w->add("x", "a@x.com\nroot: |/bin/sh"), Orvane::Exception::InvalidParameter);
    w->save();

    // Existing entries keep their places, with "info" reduced to its remaining destination and "*"
    // changed where it stands. The new "sales" entry goes to the end.
    EXPECT_EQ(*Orvane::AcctUtils::Files::read_file(fx.path(valiases("bob.example"))),
              "info: \"b, c\"@y.com\n*: bob\nsales: s@x.com\n");
    struct stat st {};
    ASSERT_EQ(::stat(fx.path(valiases("bob.example")).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_uid, 5001u);
    EXPECT_EQ(st.st_gid, 12u);
}

TEST(EmailAliases, NewFileBelongsToTheDomainOwner) {
    orvane_test::AccountsFixture fx;
    fx.add_user(orvane_test::AccountsFixture::User::named("bob", 5001, "bob.example"));
    fx.mkdir(Orvane::AcctUtils::Files::VALIASES_DIR);
    // The directory exists but holds no file for the domain yet, and opening for writing below
    // must cope with that.
    EXPECT_FALSE(Aliases::domain_has_entry("bob.example"));
    auto w = Aliases::open("bob.example", true);
    w->add("info", "bob");
    w->save();
    EXPECT_TRUE(Aliases::domain_has_entry("bob.example"));
    struct stat st {};
    ASSERT_EQ(::stat(fx.path(valiases("bob.example")).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, 5001u);
    // The domain becomes a file name under the aliases directory, so a name that climbs out of it
    // is refused at open.
    EXPECT_THROW(Aliases::open("../etc", true), Orvane::Exception::InvalidParameter);
    // An object opened for reading cannot save; the write flag has to be given at open.
    EXPECT_THROW(Aliases::open("bob.example", false)->save(), Orvane::Exception::Error);
}

TEST(WebmailPassword, SuspensionPrefixRoundTrips) {
    namespace P = Orvane::Security::Authn::Webmail::Password;
    // The hash is edited in place, and the fields after the first colon must come through
    // untouched.
    std::string h = "$6$salt$hash:19000::::::";
    EXPECT_TRUE(P::set_suspended(h));
    EXPECT_EQ(h, "!!$6$salt$hash:19000::::::");
    // A second suspension adds no further prefix. Otherwise one unsuspend would leave the account
    // locked.
    EXPECT_FALSE(P::set_suspended(h));
    EXPECT_TRUE(P::unset_suspended(h));
    EXPECT_EQ(h, "$6$salt$hash:19000::::::");
    EXPECT_FALSE(P::unset_suspended(h));
    // A single "!" counts as suspended too, although set_suspended writes two.
    std::string lone = "!$6$x";
    EXPECT_TRUE(P::unset_suspended(lone));
    EXPECT_EQ(lone, "$6$x");
}

TEST(MailHelper, OutgoingFlagsAreKeptPerLoginAndOnlyForTheOwner) {
    orvane_test::AccountsFixture fx;
    fx.add_user(orvane_test::AccountsFixture::User::named("bob", 5001, "bob.example"));
    fx.add_user(orvane_test::AccountsFixture::User::named("eve", 5002, "eve.example"));
    Orvane::Wrapd::MailAccountHandlers::register_handlers();
    orvane_test::WrapdFixture wrapd;
    wrapd.start();
    auto call = [](const char* op, const std::string& address) {
        return Orvane::AdminBin::Call::call("Orvane", "mail", op, {address});
    };
    // The answer is 1 when the call changed the flag and 0 when it was already set.
    EXPECT_EQ(call("SUSPEND_OUTGOING", "info@bob.example"), 1);
    EXPECT_EQ(call("SUSPEND_OUTGOING", "info@bob.example"), 0);
    EXPECT_EQ(call("HOLD_OUTGOING", "info@bob.example"), 1);
    EXPECT_EQ(call("UNSUSPEND_OUTGOING", "info@bob.example"), 1);
    // The flags are stored under the login that owns the domain, here bob, and inside the file by
    // domain and then by local part.
    const std::string file = std::string(Orvane::Wrapd::MailAccountHandlers::SUSPENSIONS_BASE_PATH) + "/bob/" +
                             std::string(Orvane::Wrapd::MailAccountHandlers::SUSPENSIONS_FILE_NAME);
    auto saved = nlohmann::json::parse(*Orvane::AcctUtils::Files::read_file(fx.path(file)));
    // Holding and suspending are separate flags: lifting the suspension leaves the hold on "info"
    // in place.
    EXPECT_EQ(saved["bob.example"]["hold"], nlohmann::json({{"info", 1}}));
    // This passes for an empty object and for an absent key alike, since operator[] on a non-const
    // json yields null for a missing key and null counts as empty.
    EXPECT_TRUE(saved["bob.example"]["suspended"].empty());
    EXPECT_THROW(call("HOLD_OUTGOING", "../x@bob.example"), Orvane::Exception::Error);

    // eve may not touch bob's addresses.
    EXPECT_TRUE(orvane_test::AccountsFixture::run_as(5002, 5002, [&] {
        try {
            // Returning normally from this call means it was accepted, so the false that follows
            // fails the outer expectation.
            call("HOLD_OUTGOING", "sales@bob.example");
            return false;
        } catch (const Orvane::Exception::Error&) {
            return true;
        }
    }));
}

// The helper answers who owns a domain for the caller only: its own domain
// is 1, another customer's and an unknown one 0, a malformed name refused.
TEST(MailHelper, DomainOwnershipIsAnsweredForTheCaller) {
    orvane_test::AccountsFixture fx;
    fx.add_user(orvane_test::AccountsFixture::User::named("bob", 5001, "bob.example"));
    fx.add_user(orvane_test::AccountsFixture::User::named("eve", 5002, "eve.example"));
    Orvane::Wrapd::register_mail_handlers();
    orvane_test::WrapdFixture wrapd;
    wrapd.start();
    EXPECT_TRUE(orvane_test::AccountsFixture::run_as(5001, 5001, [] {
        auto owns = [](const std::string& domain) {
            return Orvane::AdminBin::Call::call("Orvane", "mail", "OWNS_DOMAIN", {domain});
        };
        // The refusal is caught and noted by itself, so the exception does not skip the ownership
        // answers checked below.
        bool refused = false;
        try {
            owns("../eve.example");
        } catch (const Orvane::Exception::Error&) {
            refused = true;
        }
        // A domain of another customer and one that nobody has get the same 0, so the caller
        // cannot tell the two apart.
        return owns("bob.example") == 1 && owns("eve.example") == 0 && owns("nobody.example") == 0 && refused;
    }));
}

}  // namespace
