/*
 * Tests setting and reading the quota of a mail account. The edit test runs a table of inputs,
 * each on a fresh fixture with wrapd started, and compares the whole quota file with the expected
 * text. The read test checks both units and the answers for a login without a quota line. Values
 * given to the edit call are in MiB, while the file holds bytes.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/Orvane/Wrapd/MailAccountHandlers.hpp"
#include "tests/Orvane/API/MailFixture.hpp"
#include "tests/support/WrapdFixture.hpp"

namespace {

using orvane_test::MailFixture;
using json = nlohmann::json;
constexpr long long MIB = 1048576;

TEST(MailQuotas, EditTable) {
    struct Row {
        json quota;
        // null leaves the setting out of the account data, so no panel limit applies.
        json panel_limit;  // MAX_EMAILACCT_QUOTA
        int status;
        std::string line;  // the login's quota line after the call ("" none)
    };
    // Every row starts with info at 5 MiB. A good value is stored in bytes, so "250" becomes
    // 262144000; a refused one leaves the 5 MiB line.
    const Row rows[] = {
        {0, nullptr, 1, ""},
        {"", nullptr, 1, ""},
        {"UNLIMITED", nullptr, 1, ""},
        {"UNLIMITED", 100, 1, "info:" + std::to_string(100 * MIB)},  // the panel limit becomes the quota
        {"250", nullptr, 1, "info:" + std::to_string(250 * MIB)},
        {"250", 100, 0, "info:" + std::to_string(5 * MIB)},  // above the panel limit: nothing changes
        {"99999999999", nullptr, 1, ""},                      // above the server maximum: unlimited
        {"12abc", nullptr, 0, "info:" + std::to_string(5 * MIB)},
        {"-5", nullptr, 0, "info:" + std::to_string(5 * MIB)},
    };
    for (const auto& r : rows) {
        MailFixture m;
        m.add_account("info", "two.example", "*", 5 * MIB);
        m.add_account("sales", "two.example", "*", 7 * MIB);
        // A line of blanks shows whether the file was rewritten: it disappears with a successful
        // edit and stays after a refused one.
        m.fx().append(std::string(MailFixture::HOME) + "/etc/two.example/quota", "   ");
        Orvane::Wrapd::MailAccountHandlers::register_handlers();
        orvane_test::WrapdFixture wrapd;
        wrapd.start();
        if (!r.panel_limit.is_null()) m.ovdata["MAX_EMAILACCT_QUOTA"] = r.panel_limit;
        auto out = m.call("edit_pop_quota", {{"email", "info"}, {"domain", "two.example"}, {"quota", r.quota}});
        EXPECT_EQ(out["status"], r.status) << r.quota << " " << out.dump();
        const std::string text = m.read(m.file("two.example", "quota"));
        std::string expected = "sales:" + std::to_string(7 * MIB) + "\n";
        // A successful edit drops the old line and puts the new one last: sales:7340032, then
        // info:262144000 for "250". After a refused edit the file still has info first, then sales
        // and the blank line.
        if (!r.line.empty()) expected = r.status ? expected + r.line + "\n" : r.line + "\n" + expected + "   \n";
        EXPECT_EQ(text, expected) << r.quota;
    }
}

TEST(MailQuotas, ReadInBytesOrMebibytes) {
    MailFixture m;
    m.add_account("info", "two.example", "*", 5 * MIB + MIB / 2);
    m.add_account("free", "two.example", "*");
    EXPECT_EQ(m.call("get_pop_quota", {{"email", "info"}, {"domain", "two.example"}})["data"], 5.5);
    // The domain in the address is ignored when one is given separately. The same quota of 5767168
    // bytes is 5.5 in MiB above and comes back unconverted here.
    EXPECT_EQ(m.call("get_pop_quota", {{"email", "info@x"}, {"domain", "two.example"}, {"as_bytes", 1}})["data"],
              5 * MIB + MIB / 2);
    EXPECT_EQ(m.call("get_pop_quota", {{"email", "free"}, {"domain", "two.example"}})["data"], "unlimited");
    // No quota line reads as the word "unlimited" in MiB but as the number 0 in bytes.
    EXPECT_EQ(m.call("get_pop_quota", {{"email", "free"}, {"domain", "two.example"}, {"as_bytes", 1}})["data"], 0);
    // A domain that tries to leave the configuration directory reads nothing.
    EXPECT_EQ(m.call("get_pop_quota", {{"email", "info"}, {"domain", "../etc/two.example"}})["data"], "unlimited");
}

}  // namespace
