/*
 * Checks how SpamAssassin options are read from a home directory's user_prefs, and how switching
 * the filter and the spam box on and off is recorded there and reported back.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/Orvane/SpamAssassin/Config.hpp"
#include "platform/Orvane/SpamAssassin/Enable.hpp"
#include "tests/support/AccountsFixture.hpp"

namespace {

namespace Config = Orvane::SpamAssassin::Config;
namespace Enable = Orvane::SpamAssassin::Enable;

TEST(SpamAssassinStandIn, SettingsFileOptionsWithTheScoreDefault) {
    orvane_test::AccountsFixture fx;
    fx.mkdir("/home/sam");
    // Without a settings file the score falls back to "5", while an option that has no default
    // gives nullopt.
    EXPECT_EQ(Config::get_config_option("required_score", "/home/sam"), "5");
    EXPECT_EQ(Config::get_config_option("rewrite_header", "/home/sam"), std::nullopt);
    fx.mkdir("/home/sam/.spamassassin");
    // The score is set twice, the second time in capitals and with extra blanks. Names ignore
    // case, the last line wins and blanks around the value are trimmed, so the result is "7.5" and
    // not "3".
    fx.write("/home/sam/.spamassassin/user_prefs",
             "# settings\nrequired_score 3\nrewrite_header Subject ***SPAM***\nREQUIRED_SCORE  7.5 \n");
    EXPECT_EQ(Config::get_config_option("required_score", "/home/sam"), "7.5");
    EXPECT_EQ(Config::get_config_option("rewrite_header", "/home/sam"), "Subject ***SPAM***");
}

TEST(SpamAssassinStandIn, FlagFilesSayWhoAndWhetherSomethingChanged) {
    orvane_test::AccountsFixture fx;
    fx.mkdir("/home/sam");
    EXPECT_EQ(Enable::who_enabled("/home/sam"), std::nullopt);
    Enable::enable("sam", "/home/sam");
    EXPECT_EQ(Enable::who_enabled("/home/sam"), "sam");
    Enable::disable("/home/sam");
    EXPECT_EQ(Enable::who_enabled("/home/sam"), std::nullopt);
    // The result says whether the call changed something: true for the first enable, false when
    // the box is already on, and likewise for disable.
    EXPECT_TRUE(Enable::enable_spam_box("/home/sam"));
    EXPECT_FALSE(Enable::enable_spam_box("/home/sam"));
    EXPECT_TRUE(Enable::disable_spam_box("/home/sam"));
    EXPECT_FALSE(Enable::disable_spam_box("/home/sam"));
}

}  // namespace
