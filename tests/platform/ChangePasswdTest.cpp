// The password-change stand-in: the shadow file gets a crypt(3) hash, and a
// password below the server's minimum changes nothing.
#include <crypt.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "Orvane/Config/OvConfGuard.hpp"
#include "Orvane/ConfigFiles.hpp"
#include "platform/Orvane/ChangePasswd.hpp"
#include "tests/support/AccountsFixture.hpp"

namespace {

using orvane_test::AccountsFixture;

// Runs change_password against an account tree with one user, alice, whose old hash is known, and
// a configured minimum strength of 60. The test first offers a weak password, then a strong one,
// and reads the shadow file back after each to see what was stored.
class ChangePasswd : public ::testing::Test {
protected:
    ChangePasswd() {
        auto alice = AccountsFixture::User::named("alice", 5001, "alice.test");
        alice.hash = "$6$old$oldhash";
        fx.add_user(alice);
        fx.write(Orvane::ConfigFiles::orvane_config_file, "minpwstrength=60\n");
        ::unlink(fx.path(Orvane::ConfigFiles::orvane_config_cache_file).c_str());
        // Together with removing the cache file, this makes the next read take the minimum from
        // the file just written.
        Orvane::Config::OvConfGuard::clearcache();
    }
    // The configuration cache outlives the fixture, so it is dropped here too, or later tests
    // could see the 60.
    ~ChangePasswd() override { Orvane::Config::OvConfGuard::clearcache(); }

    // Returns the second field of the user's line, so "alice:HASH:..." gives HASH; an unknown user
    // gives an empty string. The colon in the match keeps a name from matching a longer one.
    std::string hash_of(const std::string& user) {
        std::ifstream in(fx.path(Orvane::ChangePasswd::SHADOW_FILE));
        for (std::string line; std::getline(in, line);)
            if (line.rfind(user + ":", 0) == 0) return line.substr(user.size() + 1, line.find(':', user.size() + 1) - user.size() - 1);
        return {};
    }

    AccountsFixture fx;
};

TEST_F(ChangePasswd, AWeakPasswordChangesNothingAndAStrongOneIsHashed) {
    const auto weak = Orvane::ChangePasswd::change_password({.newpass = "abc", .user = "alice", .origin = "orvane"});
    EXPECT_FALSE(weak.result);
    EXPECT_EQ(hash_of("alice"), "$6$old$oldhash");

    const std::string strong = "Vq7#pL2!xR9@mW4$zT6&";
    const auto changed = Orvane::ChangePasswd::change_password({.newpass = strong, .user = "alice", .origin = "orvane"});
    ASSERT_TRUE(changed.result) << changed.message;
    const std::string hash = hash_of("alice");
    EXPECT_EQ(hash.rfind("$6$", 0), 0u);
    // crypt takes the method and salt from the stored hash, so the same password must reproduce it
    // exactly.
    EXPECT_EQ(hash, crypt(strong.c_str(), hash.c_str())) << "crypt(3) verifies the stored hash";
    EXPECT_EQ(changed.message.find(strong), std::string::npos);
    EXPECT_EQ(changed.rawout.find(strong), std::string::npos);
}

}  // namespace
