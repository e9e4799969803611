/*
 * Exercises reseller privileges, feature lists with their cache file, a few settings and labels,
 * and the quota probe. Each test sets up its own files or accounts through AccountsFixture and
 * checks what the library makes of them. Reseller privileges, features and the database prefix are
 * also held in memory, so a test that changes their source calls the matching clear function
 * before asking again; without that it could see an earlier answer.
 */
#include <sys/resource.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "Orvane/Exception.hpp"

#include "Orvane/AcctUtils/Hooks.hpp"
#include "Orvane/DB/Prefix/Conf.hpp"
#include "Orvane/DB/Utils.hpp"
#include "Orvane/Features/Custom.hpp"
#include "Orvane/Features/Load.hpp"
#include "Orvane/Features/Orvane.hpp"
#include "Orvane/Features/Utils.hpp"
#include "Orvane/FtpUtils/Server.hpp"
#include "Orvane/Quota/Test.hpp"
#include "Orvane/Reseller.hpp"
#include "Orvane/SSL/DefaultKey/Constants.hpp"
#include "Orvane/SSL/KeyTypeLabel.hpp"
#include "Orvane/Tarnbolt/Transfers/State.hpp"
#include "tests/support/AccountsFixture.hpp"

namespace R = Orvane::Reseller;
namespace F = Orvane::Features::Orvane;
using orvane_test::AccountsFixture;
using json = nlohmann::json;

// Asks about the same file in three states: name by name, after getresellerslist has read it
// whole, and after a cleared cache where the list comes first. Both ways of reading must agree.
TEST(Reseller, OneLineAndWholeFileAgree) {
    AccountsFixture fx;
    // The lines cover the format's edges: a comment, the catch-all "all", a trailing comma that
    // must not add an empty privilege, an account with no privileges, and a malformed line. Only
    // alice and bobby come out as resellers.
    fx.write("/var/orvane/resellers", "# comment:x\nalice:all\nbobby:create-acct,edit-mx,\nempty:\n bad line\n");
    EXPECT_EQ(R::isreseller("alice"), 1);
    EXPECT_EQ(R::hasresellerpriv("alice", "anything"), 1);
    EXPECT_EQ(R::hasresellerpriv("bobby", "edit-mx"), 1);
    EXPECT_EQ(R::hasresellerpriv("bobby", "kill-acct"), 0);
    EXPECT_EQ(R::isreseller("bob"), 0);  // a prefix of "bobby"
    EXPECT_EQ(R::isreseller("empty"), 0);
    EXPECT_EQ(R::hasresellerpriv("root", "x"), 1);
    EXPECT_EQ(R::isreseller("root"), 1);
    EXPECT_EQ(R::get_one_reseller_privs("bobby"), (R::Privileges{"create-acct", "edit-mx"}));
    // The whole file gives the same answers.
    EXPECT_EQ(R::getresellerslist(), (std::vector<std::string>{"alice", "bobby"}));
    EXPECT_EQ(R::isreseller("empty"), 0);
    EXPECT_EQ(R::isreseller("bob"), 0);
    R::_clear_cache();
    EXPECT_EQ(R::getresellerslist(), (std::vector<std::string>{"alice", "bobby"}));
    EXPECT_EQ(R::isreseller("empty"), 0);

    std::filesystem::remove(fx.path("/var/orvane/resellers"));
    R::_clear_cache();
    EXPECT_TRUE(R::getresellerslist().empty());
    EXPECT_EQ(R::isreseller("alice"), 0);
}

TEST(Features, ListsOverrideInOrderAndTheCacheIsReusedUntilAListChanges) {
    AccountsFixture fx;
    // The lists apply in the order default, gold, addon_features, disabled. For backup, default
    // says "1" and gold "0", giving 0; for webmail, disabled turns the default's "1" into 0; ftp
    // stays 1, since addon_features can add but not take away.
    fx.write_featurelist("default", {{"ftp", "1"}, {"webmail", "1"}, {"backup", "1"}});
    fx.write_featurelist("gold", {{"backup", "0"}, {"ssh", "1"}});
    fx.write_featurelist("addon_features", {{"cron", "1"}, {"ftp", "0"}});  // additive: "0" is ignored
    fx.write_featurelist("disabled", {{"webmail", "0"}});
    for (const char* l : {"default", "gold", "addon_features", "disabled"})
        fx.set_mtime(std::string("/var/orvane/features/") + l, 1600000000);

    json data = {{"USER", "alice"}};
    double t = F::augment_hashref_with_features("gold", data, 1700000000.0);
    EXPECT_DOUBLE_EQ(t, 1600000000.0);
    namespace U = Orvane::Features::Utils;
    EXPECT_EQ(U::ovuser_data_has_feature(data, "ftp"), 1);
    EXPECT_EQ(U::ovuser_data_has_feature(data, "backup"), 0);   // the account's list wins over the default
    EXPECT_EQ(U::ovuser_data_has_feature(data, "webmail"), 0);  // the server's disabled list wins last
    EXPECT_EQ(U::ovuser_data_has_feature(data, "cron"), 1);
    // A feature that no list mentions counts as enabled.
    EXPECT_EQ(U::ovuser_data_has_feature(data, "unlisted"), 1);
    EXPECT_THROW(U::ovuser_data_has_feature(json(), "ftp"), Orvane::Exception::MissingParameter);

    std::string cache = fx.path("/var/orvane/features.cache/default_gold_addon_features_disabled.json");
    struct stat st {};
    ASSERT_EQ(::stat(cache.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // The cache's time lies between the two that gold gets below: at 1600000000 the list is older
    // and the cache is used, at 1660000000 it is newer and the lists are read again.
    fx.set_mtime("/var/orvane/features.cache/default_gold_addon_features_disabled.json", 1650000000);

    // A fresh process: the cache file is used while no list is newer.
    F::_clear_memory_cache();
    fx.write_featurelist("gold", {{"backup", "1"}});
    // The rewrite gave gold the current time, which would make it newer than the cache; setting it
    // back hides the change.
    fx.set_mtime("/var/orvane/features/gold", 1600000000);
    json again = json::object();
    F::augment_hashref_with_features("gold", again, 1700000000.0);
    EXPECT_EQ(again.value("FEATURE-BACKUP", ""), "0");  // from the cache, not the changed list
    fx.set_mtime("/var/orvane/features/gold", 1660000000);
    F::_clear_memory_cache();
    json fresh = json::object();
    EXPECT_DOUBLE_EQ(F::augment_hashref_with_features("gold", fresh, 1700000000.0), 1660000000.0);
    EXPECT_EQ(fresh.value("FEATURE-BACKUP", ""), "1");
}

TEST(Features, NamesFromOutsideStaySafe) {
    AccountsFixture fx;
    namespace L = Orvane::Features::Load;
    for (const char* bad : {"", ".", "..", "a/b", ".hidden"}) EXPECT_FALSE(L::featurelist_file(bad)) << bad;
    EXPECT_EQ(L::featurelist_file("gold"), fx.path("/var/orvane/features/gold"));
    EXPECT_THROW(L::load_featurelist("../x"), Orvane::Exception::InvalidParameter);

    std::vector<F::FeatureFile> files = {{"default", std::nullopt, {}, 0}};
    fx.write_featurelist("default", {{"ftp", "1"}});
    ::setenv("TEAM_OWNER", "../../etc", 1);
    ::setenv("TEAM_USER", std::string(300, 'u').c_str(), 1);
    // The team variables are set for just this call and removed right after, so later tests do not
    // inherit them. With a path in one and 300 characters in the other, the result must still be a
    // single, visible file name of fewer than 255 bytes.
    auto plan = F::calculate_cache_file_name_and_maxmtime(files, 2e9);
    ::unsetenv("TEAM_OWNER");
    ::unsetenv("TEAM_USER");
    std::string name = plan.cache_file.substr(fx.path("/var/orvane/features.cache/").size());
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    EXPECT_NE(name.front(), '.');
    EXPECT_LT(name.size(), 255u);

    fx.write("/var/orvane/features/custom_features.yaml", "configurable: [a, b]\nalways_on: [c]\n");
    Orvane::Features::Custom custom;
    EXPECT_TRUE(custom.custom_file_exists());
    EXPECT_TRUE(custom.is_available("c"));
    // c is listed as always on, so it is available without being configurable; d appears in
    // neither list and is not available.
    EXPECT_FALSE(custom.is_configurable("c"));
    EXPECT_FALSE(custom.is_available("d"));
}

TEST(SmallFacts, SettingsLabelsAndTransfer) {
    AccountsFixture fx;
    // The loadovconf hook supplies the settings for this test, and the prefix cache is cleared
    // below so that a value read earlier cannot win over "0".
    Orvane::AcctUtils::Hooks::Hooks h;
    h.loadovconf = [] { return json{{"database_prefix", "0"}, {"ftpserver", "vsftpd"}}; };
    Orvane::AcctUtils::Hooks::set(h);
    Orvane::DB::Prefix::Conf::_clear_cache();
    EXPECT_FALSE(Orvane::DB::Prefix::Conf::use_prefix());
    EXPECT_EQ(Orvane::FtpUtils::Server::determine_server_type(), Orvane::FtpUtils::Server::DEFAULT_SERVER_TYPE);
    EXPECT_EQ(Orvane::DB::Utils::username_to_dbowner("a.b.c"), "a_b_c");

    namespace K = Orvane::SSL::KeyTypeLabel;
    EXPECT_EQ(K::to_label("ecdsa-prime256v1"), "ECDSA, P-256 (prime256v1)");
    EXPECT_EQ(K::to_label("rsa_2048"), "RSA, 2048-bit");
    EXPECT_THROW(K::to_label("ecdsa-secp521r1"), Orvane::Exception::InvalidParameter);
    EXPECT_THROW(K::to_label("rsa"), Orvane::Exception::InvalidParameter);
    EXPECT_EQ(Orvane::SSL::DefaultKey::Constants::OPTIONS_AND_LABELS().size(), 4u);

    namespace S = Tarnbolt::Transfers::State;
    EXPECT_EQ(S::is_transfer(), 0);
    S::start_transfer();
    EXPECT_EQ(S::is_transfer(), 1);
    S::end_transfer();
    EXPECT_EQ(S::is_transfer(), 0);
}

TEST(SmallFacts, QuotaProbe) {
    AccountsFixture fx;
    fx.add_user(AccountsFixture::User::named("alice", 1001));
    std::string home = fx.path("/home/alice");
    EXPECT_TRUE(Orvane::Quota::Test::quotatest(home).ok);
    EXPECT_TRUE(std::filesystem::is_empty(home));
    // A full quota: the write fails, the text names it, nothing is left.
    EXPECT_TRUE(AccountsFixture::run_as(1001, 1001, [&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // A write past 4096 bytes fails with EFBIG only because SIGXFSZ is ignored above; its
        // default action would end the process before the probe could report or clean up.
        rlimit small{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &small);
        auto o = Orvane::Quota::Test::quotatest(home);
        return !o.ok && o.error.find("“write” failed") != std::string::npos && std::filesystem::is_empty(home);
    }));
    // A missing directory fails at open instead of write, and quotatest returns that as text where
    // quotatest_or_die throws.
    auto missing = Orvane::Quota::Test::quotatest(fx.path("/nonexistent"));
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("“open” failed"), std::string::npos);
    EXPECT_THROW(Orvane::Quota::Test::quotatest_or_die(fx.path("/nonexistent")), Orvane::Exception::Generic);
}
