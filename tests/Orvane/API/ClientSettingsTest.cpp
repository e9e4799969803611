/*
 * Calls mail API functions through MailFixture and checks the status, data and messages that come
 * back. The tests that need the Wrapd fixture add the mail account and register the mail account
 * handlers before starting it. What a settings dispatch queues is read from the notification
 * spool, so the reply alone does not decide the result.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/Orvane/Notify/Spool.hpp"
#include "platform/Orvane/Wrapd/MailAccountHandlers.hpp"
#include "tests/Orvane/API/MailFixture.hpp"
#include "tests/support/WrapdFixture.hpp"

namespace {

using orvane_test::MailFixture;
using json = nlohmann::json;

TEST(MailClientSettings, RecipientIsTheAccountUnlessAValidOtherAddress) {
    MailFixture m;
    m.add_account("info", "two.example", "*");
    Orvane::Wrapd::MailAccountHandlers::register_handlers();
    orvane_test::WrapdFixture wrapd;
    wrapd.start();

    auto same = m.call("dispatch_client_settings", {{"account", "info@two.example"}, {"to", "info@two.example"}});
    ASSERT_EQ(same["status"], 1) << same.dump();
    auto other = m.call("dispatch_client_settings", {{"account", "info@two.example"}, {"to", "help@remote.example"}});
    ASSERT_EQ(other["status"], 1) << other.dump();
    // The first value starts with a valid address and adds a header line after a newline, so a
    // check that stopped at the line end would let it through.
    for (const std::string bad : {"help@remote.example\nBcc: all@remote.example", "not an address"}) {
        auto r = m.call("dispatch_client_settings", {{"account", "info@two.example"}, {"to", bad}});
        EXPECT_EQ(r["status"], 0) << bad;
    }
    const auto spool = Orvane::Notify::Spool::read_all();
    // Exactly two entries means the refused addresses queued nothing. The indexing below needs
    // both entries, hence ASSERT.
    ASSERT_EQ(spool.size(), 2u);
    EXPECT_EQ(spool[0]["constructor_args"]["to"], "info@two.example");
    EXPECT_EQ(spool[1]["constructor_args"]["to"], "help@remote.example");
}

TEST(MailClientSettings, MailboxAutocreateToggles) {
    MailFixture m;
    m.add_account("info", "two.example", "*");
    Orvane::Wrapd::MailAccountHandlers::register_handlers();
    orvane_test::WrapdFixture wrapd;
    wrapd.start();
    EXPECT_EQ(m.call("get_mailbox_autocreate", {{"email", "info@two.example"}})["data"], 1);
    auto first = m.call("disable_mailbox_autocreate", {{"email", "info@two.example"}});
    EXPECT_EQ(first["data"], 1);
    EXPECT_EQ(m.call("get_mailbox_autocreate", {{"email", "info@two.example"}})["data"], 0);
    // For the toggles, data tells whether the setting changed: 1 for the first disable, 0 for the
    // repeat, which carries one message instead.
    auto again = m.call("disable_mailbox_autocreate", {{"email", "info@two.example"}});
    EXPECT_EQ(again["data"], 0);
    EXPECT_EQ(again["messages"].size(), 1u) << again.dump();
    EXPECT_EQ(m.call("enable_mailbox_autocreate", {{"email", "info@two.example"}})["data"], 1);
    auto twice = m.call("enable_mailbox_autocreate", {{"email", "info@two.example"}});
    EXPECT_EQ(twice["data"], 0);
    EXPECT_EQ(twice["messages"].size(), 1u);

    EXPECT_EQ(m.call("get_mailbox_autocreate", {{"email", "ghost@two.example"}})["status"], 0);
    m.appname = "webmail";
    m.authuser = "info@two.example";
    EXPECT_EQ(m.call("get_mailbox_autocreate", {{"email", "info@two.example"}})["status"], 1);
    EXPECT_EQ(m.call("get_mailbox_autocreate", {{"email", "sales@two.example"}})["status"], 0);
}

TEST(MailClientSettings, WebmailSettingsOfThePanelAccountUseTheMainDomain) {
    MailFixture m;
    auto r = m.call("get_webmail_settings", {{"account", "bob"}});
    // A name without a domain is the panel account, so bob gives bob.example; an address gives its
    // own domain.
    EXPECT_EQ(r["data"], (json{{"domain", "bob.example"}, {"user", "bob"}, {"has_maildir", 1}}));
    r = m.call("get_webmail_settings", {{"account", "info@two.example"}});
    EXPECT_EQ(r["data"]["domain"], "two.example");
}

}  // namespace
