/*
 * Exercises the authorization guards, from the identity of the running process to a user's
 * features, demo mode, account access and combined requirements. The test process has to run as
 * root: the first test expects the root guard to pass, then drops privileges in forked children.
 * The per-user tests share a fixture of three accounts and, where needed, register a feature-check
 * component that answers from a table held in a local. A refusal is matched by exception type, so
 * a guard that refuses for the wrong reason fails its test.
 */
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "Orvane/Config/OvConfGuard.hpp"
#include "Orvane/ConfigFiles.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Security/Authz.hpp"
#include "platform/Orvane/Features/Check.hpp"
#include "tests/support/AccountsFixture.hpp"

namespace Authz = Orvane::Security::Authz;
using orvane_test::AccountsFixture;
using json = nlohmann::json;

namespace {

// The identity table uses ALICE as a gid too; all that matters there is that it is not 0.
constexpr uid_t ALICE = 5101, BOB = 5102, RESELLER = 5103;

// Runs `drop` then `check` in a forked child; true when `check` returned
// true. The child leaves with _exit.
bool in_child(const std::function<bool()>& drop, const std::function<bool()>& check) {
    // A dropped identity can't be regained, so only the child drops it and the parent keeps root
    // for the next case.
    pid_t pid = ::fork();
    if (pid == 0) {
        bool ok = false;
        try {
            // A drop that fails gives false without running check, and so does any exception.
            ok = drop() && check();
        } catch (...) {
        }
        // _exit keeps the child from going on into the test runner and from running exit handlers
        // inherited from the parent.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal counts as false, since WIFEXITED is zero for it.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Only Authz errors count as a refusal. Any other exception passes through; inside in_child that
// ends as false, so it can't be taken for the expected refusal.
template <class F>
bool throws(F f) {
    try {
        f();
    } catch (const Orvane::Exception::Authz::Error&) {
        return true;
    }
    return false;
}

TEST(Authz, IdentityGuards) {
    EXPECT_THROW(Authz::verify_not_root(), Orvane::Exception::Authz::RootForbidden);
    EXPECT_NO_THROW(Authz::verify_root());
    EXPECT_THROW(Authz::verify_fully_reduced(), Orvane::Exception::Authz::RootForbidden);

    // The first row has no 0 anywhere; each later row leaves exactly one, in a saved, real or
    // supplementary id. That one 0 must be enough for verify_fully_reduced to throw.
    struct Case {
        const char* what;
        std::vector<gid_t> groups;
        gid_t rgid, egid, sgid;
        uid_t ruid, euid, suid;
        bool reduced;
    } cases[] = {
        {"fully dropped", {ALICE}, ALICE, ALICE, ALICE, ALICE, ALICE, ALICE, true},
        {"saved uid 0", {ALICE}, ALICE, ALICE, ALICE, ALICE, ALICE, 0, false},
        {"real uid 0", {ALICE}, ALICE, ALICE, ALICE, 0, ALICE, ALICE, false},
        {"saved gid 0", {ALICE}, ALICE, ALICE, 0, ALICE, ALICE, ALICE, false},
        {"real gid 0", {ALICE}, 0, ALICE, ALICE, ALICE, ALICE, ALICE, false},
        {"supplementary group 0", {ALICE, 0}, ALICE, ALICE, ALICE, ALICE, ALICE, ALICE, false},
    };
    for (const auto& c : cases) {
        auto drop = [&c] {
            // Groups and gids are set before the uid: once the effective uid has left 0, the
            // kernel would refuse to change them.
            return ::setgroups(c.groups.size(), c.groups.data()) == 0 && ::setresgid(c.rgid, c.egid, c.sgid) == 0 &&
                   ::setresuid(c.ruid, c.euid, c.suid) == 0;
        };
        EXPECT_EQ(in_child(drop, [] { return !throws(Authz::verify_fully_reduced); }), c.reduced) << c.what;
        // The effective uid is ALICE in every row, so these two guards answer alike even where a
        // saved or real id is still 0.
        EXPECT_TRUE(in_child(drop, [] { return !throws(Authz::verify_not_root) && throws(Authz::verify_root); }))
            << c.what;
    }
}

// Plants a reseller, alice who belongs to it and has zoneedit switched off, and bob who is a demo
// account. The tests rely on just these differences.
class AuthzUsers : public ::testing::Test {
protected:
    AccountsFixture fx;

    AuthzUsers() {
        auto reseller = AccountsFixture::User::named("resel", RESELLER, "resel.example");
        fx.add_user(reseller);
        auto alice = AccountsFixture::User::named("alice", ALICE, "alice.example");
        alice.owner = "resel";
        alice.data["FEATURE-ZONEEDIT"] = "0";
        fx.add_user(alice);
        auto bob = AccountsFixture::User::named("bob", BOB, "bob.example");
        bob.data["DEMO"] = "1";
        fx.add_user(bob);
    }
    // Hooks are set through a static call and don't end with the fixture, so they are put back
    // here before the next test.
    ~AuthzUsers() override { Authz::Hooks::reset(); }

    // A feature-check component that answers from `features` (user/feature).
    static Orvane::Registry::Override feature_table(std::map<std::string, bool> features) {
        // The callback holds its own copy of the map, so it doesn't depend on the argument's
        // lifetime.
        return Orvane::Registry::Override({Orvane::FEATURE_CHECK_MODULE, {}, {},
                                           Orvane::FeatureCheckInterface{[features](const std::string& u,
                                                                                    const std::string& f) {
                                               // A pair that isn't in the table is denied, just
                                               // like one stored as false.
                                               auto it = features.find(u + "/" + f);
                                               return it != features.end() && it->second;
                                           }}});
    }
};

TEST_F(AuthzUsers, FeaturesOfAnotherUserComeFromTheFeatureCheck) {
    auto table = feature_table({{"bob/a", true}, {"bob/b", false}, {"bob/c", false}});
    struct Case {
        // Either a plain string for one feature, or an object with a features list and an optional
        // match of all or any.
        json features;
        bool passes;
    } cases[] = {
        {"a", true},
        {"b", false},
        {{{"features", {"a", "b"}}}, false},                  // every feature by default
        {{{"features", {"a", "b"}}, {"match", "all"}}, false},
        {{{"features", {"a", "b"}}, {"match", "any"}}, true},
        {{{"features", {"b", "c"}}, {"match", "any"}}, false},
        {{{"features", {"a"}}}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!throws([&] { Authz::verify_user_has_features("bob", c.features); }), c.passes) << c.features;
    // The table grants bob only a, so the error must list b and c, and must report the match as
    // "all" although the call left it out.
    try {
        Authz::verify_user_has_features("bob", {{"features", {"a", "b", "c"}}});
        ADD_FAILURE();
    } catch (const Orvane::Exception::Authz::FeaturesMissing& e) {
        EXPECT_EQ(e.get("features"), json({"b", "c"}));
        EXPECT_EQ(e.get("match"), "all");
    }
    // An unknown match word is a parameter error, not a refusal.
    EXPECT_THROW(Authz::verify_user_has_features("bob", {{"features", {"a"}}, {"match", "some"}}),
                 Orvane::Exception::InvalidParameter);
    // An empty user name is refused as a missing feature.
    EXPECT_THROW(Authz::verify_user_has_feature("", "a"), Orvane::Exception::Authz::FeatureMissing);
}

TEST_F(AuthzUsers, TheCurrentPanelUsersFeaturesComeFromItsOwnData) {
    // The table grants both features on purpose: the refusal of zoneedit below can then come only
    // from the hook.
    auto everything = feature_table({{"alice/zoneedit", true}, {"alice/email", true}});
    // The first hook names the current user, the second answers for that user's features: 0 for
    // zoneedit, 1 for the others.
    Authz::Hooks::set({[] { return std::string("alice"); },
                       [](std::string_view f) { return f == "zoneedit" ? 0 : 1; }});
    EXPECT_THROW(Authz::verify_user_has_feature("alice", "zoneedit"), Orvane::Exception::Authz::FeatureMissing);
    EXPECT_NO_THROW(Authz::verify_user_has_feature("alice", "email"));
}

TEST_F(AuthzUsers, FeatureCheckStandInReadsTheAccountData) {
    // A stored "0" denies, a feature the fixture never mentions is granted, but an account that
    // doesn't exist gets nothing.
    EXPECT_FALSE(Orvane::Features::Check::check_feature_for_user("alice", "zoneedit"));
    EXPECT_TRUE(Orvane::Features::Check::check_feature_for_user("alice", "email"));
    EXPECT_FALSE(Orvane::Features::Check::check_feature_for_user("nosuchuser", "email"));
}

TEST_F(AuthzUsers, DemoAccessAndRoles) {
    EXPECT_THROW(Authz::verify_user_not_in_demo_mode("bob"), Orvane::Exception::Authz::DemoMode);
    EXPECT_NO_THROW(Authz::verify_user_not_in_demo_mode("alice"));
    // Without a user name the guard refuses, as if the account were in demo mode.
    EXPECT_THROW(Authz::verify_user_not_in_demo_mode(""), Orvane::Exception::Authz::DemoMode);

    // A user reaches its own account and an owner reaches the accounts it owns, but not the other
    // way round: alice can't reach resel. An empty name on either side is refused.
    struct Access {
        const char* user;
        const char* account;
        bool allowed;
    } access[] = {{"alice", "alice", true}, {"resel", "alice", true}, {"bob", "alice", false},
                  {"alice", "resel", false}, {"", "alice", false}, {"alice", "", false}};
    for (const auto& a : access) {
        if (a.allowed) EXPECT_EQ(Authz::verify_user_has_access_to_account(a.user, a.account), 1) << a.user;
        else
            EXPECT_THROW(Authz::verify_user_has_access_to_account(a.user, a.account),
                         Orvane::Exception::Authz::AccessDenied)
                << a.user << " " << a.account;
    }

    // The new roles become visible in three steps: write the file, remove its cache file, then
    // clear the copy in memory. Otherwise settings read earlier could still answer.
    fx.write(Orvane::ConfigFiles::orvane_config_file, "disabled_roles=MailReceive, DNS\n");
    ::unlink(fx.path(Orvane::ConfigFiles::orvane_config_cache_file).c_str());
    Orvane::Config::OvConfGuard::clearcache();
    // bob/ftp is left out on purpose, which makes it a denied feature for the last check.
    auto everything = feature_table({{"alice/email", true}, {"bob/email", true}});
    EXPECT_NO_THROW(Authz::verify_user_meets_requirements("alice", {.needs_role = {"WebServer"}, .needs_feature = "email"}));
    // One disabled role is enough to refuse, though WebServer is enabled. DNS follows a comma and
    // a space in the setting, so the space must not become part of the name.
    EXPECT_THROW(Authz::verify_user_meets_requirements("alice", {.needs_role = {"WebServer", "DNS"}}),
                 Orvane::Exception::Error);
    // The table grants bob email, so demo mode is the only ground for this refusal.
    EXPECT_THROW(Authz::verify_user_meets_requirements("bob", {.needs_feature = "email"}),
                 Orvane::Exception::Authz::DemoMode);
    EXPECT_NO_THROW(Authz::verify_user_meets_requirements("bob", {.needs_feature = "email", .allow_demo = true}));
    // allow_demo lifts the demo check alone; the feature is still required.
    EXPECT_THROW(Authz::verify_user_meets_requirements("bob", {.needs_feature = "ftp", .allow_demo = true}),
                 Orvane::Exception::Authz::FeatureMissing);
}

}  // namespace
