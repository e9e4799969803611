// The dispatcher runs each mail function only when the account meets the
// function's entry of the requirements table: server roles, features and
// the demonstration-account rule.
#include <string>

#include <gtest/gtest.h>

#include "Orvane/Config/OvConfGuard.hpp"
#include "Orvane/ConfigFiles.hpp"
#include "tests/Orvane/API/MailFixture.hpp"

namespace {

using orvane_test::AccountsFixture;
using orvane_test::MailFixture;
using json = nlohmann::json;

constexpr const char* NEW_PASSWORD = "Quartz-Violin-93-Meadow";

class MailRequirements : public ::testing::Test {
protected:
    void SetUp() override { m.add_account("info", "two.example", MailFixture::openssl_hash("old-password")); }

    void disable_roles(const std::string& roles) {
        m.fx().write(Orvane::ConfigFiles::orvane_config_file, "disabled_roles=" + roles + "\n");
        ::unlink(m.fx().path(Orvane::ConfigFiles::orvane_config_cache_file).c_str());
        Orvane::Config::OvConfGuard::clearcache();
    }
    void add_account_data(const std::string& line) {
        m.fx().append(std::string(Orvane::ConfigFiles::orvane_users) + "/" + MailFixture::USER, line);
        AccountsFixture::clear_caches();
    }
    std::string shadow() const { return m.read(m.file("two.example", "shadow")); }

    // Whether the call ran; a refusal must carry `why` and change nothing.
    bool runs(const std::string& function, const json& args, const std::string& why = "") {
        const std::string before = shadow();
        json r = m.dispatch(function, args);
        if (r["status"] == 1) return true;
        EXPECT_NE(r["errors"].dump().find(why), std::string::npos) << function << ": " << r.dump();
        EXPECT_EQ(shadow(), before) << function;
        return false;
    }

    const json change = {{"email", "info@two.example"}, {"password", NEW_PASSWORD}};
    const json quota = {{"email", "info@two.example"}};
    MailFixture m;
};

TEST_F(MailRequirements, AnAccountThatMeetsTheEntryRuns) {
    // Every entry names a node type; this server counts as every kind of node.
    EXPECT_TRUE(runs("passwd_pop", change));
    EXPECT_EQ(shadow().find("fixture0salt"), std::string::npos) << shadow();
    EXPECT_TRUE(runs("list_forwarders", json::object()));
}

TEST_F(MailRequirements, DisabledRolesRefuseTheirFunctions) {
    disable_roles("MailReceive");
    EXPECT_FALSE(runs("passwd_pop", change, "MailReceive"));
    EXPECT_FALSE(runs("get_pop_quota", quota, "MailReceive"));
    // One of the two mail roles is enough for the routing functions.
    EXPECT_TRUE(runs("list_forwarders", json::object()));

    disable_roles("MailReceive, MailSend");
    EXPECT_FALSE(runs("list_forwarders", json::object(), "MailReceive, MailSend"));
}

TEST_F(MailRequirements, AMissingFeatureRefusesOnlyTheFunctionsThatNeedIt) {
    m.fx().write_featurelist("nomail", {{"popaccts", "0"}});
    add_account_data("FEATURELIST=nomail");
    EXPECT_FALSE(runs("passwd_pop", change, "popaccts"));
    EXPECT_TRUE(runs("get_pop_quota", quota));
}

TEST_F(MailRequirements, ADemonstrationAccountRunsOnlyTheFunctionsThatAllowIt) {
    add_account_data("DEMO=1");
    EXPECT_FALSE(runs("passwd_pop", change, "demonstration"));
    EXPECT_FALSE(runs("edit_pop_quota", {{"email", "info"}, {"domain", "two.example"}, {"quota", 5}},
                      "demonstration"));
    EXPECT_TRUE(runs("list_pops", json::object()));
    EXPECT_TRUE(runs("get_pop_quota", quota));
}

}  // namespace
