// The wrapper service's feature helper: a process that may not write the
// feature cache has the helper write it for its own account.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "Orvane/AdminBin/Call.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Features/Orvane.hpp"
#include "Orvane/Logger.hpp"
#include "platform/Orvane/Team/Features.hpp"
#include "platform/Orvane/Wrapd/FeatureHandlers.hpp"
#include "tests/support/AccountsFixture.hpp"
#include "tests/support/WrapdFixture.hpp"

namespace {

namespace F = Orvane::Features::Orvane;
namespace H = Orvane::Wrapd::FeatureHandlers;
using orvane_test::AccountsFixture;
using json = nlohmann::json;

// Looks up features as an unprivileged account and then inspects the cache files and the log left
// behind. SetUp creates the accounts and feature lists and starts the wrapper service, which has
// to write the cache on the account's behalf. Lookups start by clearing the memory cache, so that
// they cannot be answered without the files. A cache file is named after the chain of lists merged
// into it, and the tests rely on these names.
constexpr uid_t BOB = 5001;
constexpr const char* CACHE_DIR = "/var/orvane/features.cache";

// A file that cannot be opened gives an empty string, which json::parse then rejects, so a missing
// cache file fails the test.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// bob (list "gold") and carol (list "silver"); the helper on the socket.
class FeatureHelper : public ::testing::Test {
protected:
    void SetUp() override {
        auto bob = AccountsFixture::User::named("bob", BOB, "bob.example");
        // The account's own list also decides what it may ask for: the last test has bob refused
        // carol's "silver".
        bob.data = {{"FEATURELIST", "gold"}};
        fx.add_user(bob);
        auto carol = AccountsFixture::User::named("carol", 5002, "carol.example");
        carol.data = {{"FEATURELIST", "silver"}};
        fx.add_user(carol);
        fx.write_featurelist("default", {{"ftp", "1"}, {"backup", "1"}});
        // Later lists override earlier ones: default sets backup to 1 and gold turns it to 0,
        // while ftp keeps its 1 from default.
        fx.write_featurelist("gold", {{"backup", "0"}, {"ssh", "1"}});
        fx.write_featurelist("silver", {{"ssh", "0"}});
        fx.write_featurelist("addon_features", {{"cron", "1"}});
        // An empty list changes no value but still appears in the cache file's name.
        fx.write_featurelist("disabled", {});
        fx.mkdir(CACHE_DIR);
        fx.mkdir("/var/orvane/logs");
        // Every process writes its warnings to the one log.
        fx.write(Orvane::Logger::STD_LOG_FILE, "", 0666);
        // Registered before the service starts, so the handlers are in place for its first
        // request.
        H::register_handlers();
        wrapd.start();
    }
    std::string cache(const std::string& name) { return fx.path(std::string(CACHE_DIR) + "/" + name + ".json"); }
    // Lists whatever is in the directory, so a file under an unexpected name is noticed too.
    std::vector<std::string> cache_files() {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(fx.path(CACHE_DIR)))
            out.push_back(e.path().filename().string());
        return out;
    }
    std::string log() { return slurp(fx.path(Orvane::Logger::STD_LOG_FILE)); }

    AccountsFixture fx;
    orvane_test::WrapdFixture wrapd;
};

TEST_F(FeatureHelper, ANonRootReadHasTheHelperWriteTheCacheTheSuperuserWould) {
    ASSERT_TRUE(AccountsFixture::run_as(BOB, BOB, [] {
        F::_clear_memory_cache();
        json data = {{"USER", "bob"}};
        F::augment_hashref_with_features("gold", data);
        // Both values differ from what default alone would give, which shows that gold was merged.
        return data.value("FEATURE-BACKUP", "") == "0" && data.value("FEATURE-SSH", "") == "1";
    }));
    // The lookup must also be quiet: no line about the feature cache may reach the shared log.
    EXPECT_EQ(log().find("feature cache"), std::string::npos) << log();
    const std::string file = cache("default_gold_addon_features_disabled");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // A file created by bob's own process would belong to uid 5001, so root as owner shows that
    // the helper wrote it.
    EXPECT_EQ(st.st_uid, 0u);
    const json written = json::parse(slurp(file));
    EXPECT_EQ(written, (json{{"FEATURE-FTP", "1"}, {"FEATURE-BACKUP", "0"}, {"FEATURE-SSH", "1"}, {"FEATURE-CRON", "1"}}));

    // The superuser's own read writes the same file.
    std::filesystem::remove(file);
    // With the file and the memory copy both gone, the superuser's read has to build the cache
    // again; otherwise the parse below fails.
    F::_clear_memory_cache();
    json data = json::object();
    F::augment_hashref_with_features("gold", data);
    EXPECT_EQ(json::parse(slurp(file)), written);
}

TEST_F(FeatureHelper, AnAccountWithoutAListOfItsOwnGetsTheDefaultChain) {
    // dave has no FEATURELIST entry. Asking for "default" names that list once in the chain, not
    // twice, and backup stays 1 because gold plays no part.
    fx.add_user(AccountsFixture::User::named("dave", 5003, "dave.example"));
    ASSERT_TRUE(AccountsFixture::run_as(5003, 5003, [] {
        F::_clear_memory_cache();
        json data = json::object();
        F::augment_hashref_with_features("default", data);
        return true;
    }));
    EXPECT_EQ(json::parse(slurp(cache("default_addon_features_disabled"))),
              (json{{"FEATURE-FTP", "1"}, {"FEATURE-BACKUP", "1"}, {"FEATURE-CRON", "1"}}));
    EXPECT_EQ(log().find("feature cache"), std::string::npos) << log();
}

TEST_F(FeatureHelper, ATeamUserOfTheCallerGetsTheTeamsCache) {
    // gold sets ssh to 1 and this file sets it to 0 for anna alone. Her result goes to a file of
    // its own, ending in __bob_anna, so it cannot replace the one bob himself uses.
    fx.write(std::string(Orvane::Team::Features::TEAM_DIR) + "/features/bob/anna/gold", "ssh=0\n");
    ASSERT_TRUE(AccountsFixture::run_as(BOB, BOB, [] {
        ::setenv("TEAM_USER", "anna", 1);
        ::setenv("TEAM_OWNER", "bob", 1);
        F::_clear_memory_cache();
        json data = json::object();
        F::augment_hashref_with_features("gold", data);
        return true;
    }));
    EXPECT_EQ(json::parse(slurp(cache("default_gold_addon_features_disabled__bob_anna"))).value("FEATURE-SSH", ""),
              "0");
    EXPECT_EQ(log().find("feature cache"), std::string::npos) << log();
}

TEST_F(FeatureHelper, BadOrForeignRequestsAreRefusedWithNothingWritten) {
    // A null team_user or team_owner leaves that variable as it is, so the case runs as the plain
    // account.
    struct Case {
        const char* what;
        json args;
        const char* team_user;
        const char* team_owner;
    };
    const std::vector<Case> cases = {
        {"a path", json::array({"../gold"}), nullptr, nullptr},
        {"a hidden name", json::array({".gold"}), nullptr, nullptr},
        {"a name with a slash", json::array({"x/gold"}), nullptr, nullptr},
        {"another account's list", json::array({"silver"}), nullptr, nullptr},
        {"no list", json::array(), nullptr, nullptr},
        {"a list that is no text", json::array({json::array({"gold"})}), nullptr, nullptr},
        {"another account's team user", json::array({"gold"}), "anna", "carol"},
        {"a team user that is a path", json::array({"gold"}), "../anna", "bob"},
    };
    for (const auto& c : cases) {
        const bool refused = AccountsFixture::run_as(BOB, BOB, [&c] {
            if (c.team_user) ::setenv("TEAM_USER", c.team_user, 1);
            if (c.team_owner) ::setenv("TEAM_OWNER", c.team_owner, 1);
            try {
                // Calls the helper directly rather than through a feature lookup, so that the
                // arguments reach it exactly as the case gives them.
                Orvane::AdminBin::Call::call("Orvane", H::MODULE, H::REBUILD_FEATURE_CACHE,
                                             c.args.get<Orvane::AdminBin::Call::Args>());
            } catch (const Orvane::Exception::InvalidParameter&) {
                // Only InvalidParameter counts as a refusal; a call that returns normally yields
                // false and fails the case.
                return true;
            }
            return false;
        });
        EXPECT_TRUE(refused) << c.what;
    }
    // Checked once after the loop, so a file left by any of the cases fails the test, even where
    // the call was refused.
    EXPECT_TRUE(cache_files().empty());
}

}  // namespace
