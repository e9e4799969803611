#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Orvane/PwCache.hpp"
#include "Orvane/PwCache/Find.hpp"
#include "Orvane/PwCache/PwFile.hpp"
#include "Orvane/PwUtils.hpp"
#include "Orvane/Validate/Errors.hpp"
#include "tests/support/AccountsFixture.hpp"

namespace P = Orvane::PwCache;
using orvane_test::AccountsFixture;

namespace {
AccountsFixture::User with_hash(std::string name, uid_t uid, std::string hash) {
    auto u = AccountsFixture::User::named(std::move(name), uid);
    u.hash = std::move(hash);
    return u;
}
}  // namespace

TEST(PwCache, ShadowHashOnlyForRootAndNeverFromAnEntryReadWithoutIt) {
    AccountsFixture fx;
    fx.add_user(with_hash("alice", 1001, "$6$salt$alicehash"));
    ASSERT_EQ(::geteuid(), 0u);
    // An entry cached without the shadow must not answer a request for the hash.
    auto plain = P::getpwnam_noshadow("alice");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->passwd, "x");
    auto full = P::getpwnam("alice");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->passwd, "$6$salt$alicehash");
    EXPECT_EQ(full->change, 19500);
    EXPECT_EQ(full->uid, 1001u);
    EXPECT_EQ(full->dir, "/home/alice");
    EXPECT_EQ(full->to_list().size(), 13u);
    // The same order for the superuser's fixed entry.
    EXPECT_EQ(P::getpwnam_noshadow("root")->passwd, "x");
    EXPECT_EQ(P::getpwnam("root")->passwd, "$6$rootsalt$roothash");
    EXPECT_EQ(P::getpwuid(0u)->passwd, "$6$rootsalt$roothash");

    // After the cache is made safe no hash is left; root reads both files again.
    P::Cache::pwmksafecache();
    for (const auto& [key, entry] : P::Cache::get_cache()) EXPECT_EQ(entry.contents.passwd, "x") << key;
    EXPECT_TRUE(P::Cache::is_safe());
    EXPECT_EQ(P::getpwnam("alice")->passwd, "$6$salt$alicehash");

    // An ordinary user never gets the hash, even from a warm cache.
    EXPECT_TRUE(AccountsFixture::run_as(1001, 1001, [] {
        auto e = P::getpwnam("alice");
        return e && e->passwd == "x";
    }));
}

TEST(PwCache, ChangedPasswdFileClearsTheCacheButFixedKeysSkipTheCheck) {
    AccountsFixture fx;
    fx.add_user(AccountsFixture::User::named("alice", 1001));
    fx.set_mtime("/etc/passwd", 1000000000);
    EXPECT_EQ(P::gethomedir("alice"), "/home/alice");
    ASSERT_TRUE(P::getpwnam_noshadow("mail"));
    EXPECT_TRUE(P::Cache::get_homedir_cache().contains("alice"));

    // Rewrite both entries, and move the file's time.
    std::string text = "root:x:0:0:root:/root:/bin/bash\nmail:x:8:8:mail:/srv/newmail:/bin/sh\n"
                       "alice:x:1001:1001::/srv/alice:/bin/bash\n";
    fx.write("/etc/passwd", text);
    fx.set_mtime("/etc/passwd", 1000000100);
    // The fixed "mail" entry is served from memory without a stat.
    EXPECT_EQ(P::getpwnam_noshadow("mail")->dir, "/var/mail");
    // Another account notices the new time: every entry and home is dropped.
    EXPECT_EQ(P::getpwnam_noshadow("alice")->dir, "/srv/alice");
    EXPECT_FALSE(P::Cache::get_cache().contains("0:mail"));
    EXPECT_FALSE(P::Cache::get_homedir_cache().contains("alice"));
    EXPECT_EQ(P::gethomedir("alice"), "/srv/alice");
}

TEST(PwCache, SecondUidZeroAccountIsFoundByNameOnly) {
    AccountsFixture fx;
    // toor comes first in the file and shares uid 0.
    fx.write("/etc/passwd", "toor:x:0:0::/root2:/bin/sh\nroot:x:0:0:root:/root:/bin/bash\n");
    EXPECT_EQ(P::getpwnam_noshadow("toor")->dir, "/root2");
    EXPECT_EQ(P::getpwuid_noshadow(0u)->name, "root");
    EXPECT_EQ(P::getusername(0), "root");
    EXPECT_EQ(P::gethomedir("0"), "/root");
    EXPECT_EQ(P::Cache::get_cache().at("2:0").contents.name, "root");
}

TEST(PwCache, ArgumentsAndMissingEntries) {
    AccountsFixture fx;
    fx.add_user(AccountsFixture::User::named("bob5", 5));
    fx.add_user(AccountsFixture::User::named("carol", 50));
    EXPECT_EQ(P::getpwuid_noshadow("5")->name, "bob5");
    EXPECT_EQ(P::getpwuid_noshadow("50")->name, "carol");
    EXPECT_FALSE(P::getpwuid_noshadow("5x"));
    EXPECT_FALSE(P::getpwuid_noshadow(""));
    EXPECT_FALSE(P::getpwnam("nosuch"));
    EXPECT_FALSE(P::getpwnam("root:x"));
    EXPECT_FALSE(P::getpwnam("root\n"));
    EXPECT_FALSE(P::gethomedir("nosuch"));
    EXPECT_FALSE(P::Cache::get_homedir_cache().contains("nosuch"));
    EXPECT_EQ(P::gethomedir("5"), "/home/bob5");      // digits: a uid
    EXPECT_EQ(P::gethomedir("bob5"), "/home/bob5");   // letters and digits: a name
    EXPECT_EQ(Orvane::PwUtils::normalize_to_uid("carol"), 50u);
    EXPECT_EQ(Orvane::PwUtils::normalize_to_uid("77"), 77u);
    EXPECT_THROW(Orvane::PwUtils::normalize_to_uid(""), Orvane::Exception::Empty);
    EXPECT_THROW(Orvane::PwUtils::normalize_to_uid("nosuch"), Orvane::Validate::UserNotFound);
    // A shadow file without the account: no hash, no shadow fields.
    fx.append("/etc/passwd", "dave:x:1004:1004::/home/dave:/bin/sh");
    auto d = P::getpwnam("dave");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->passwd, "x");
    EXPECT_EQ(d->expire, -1);
    EXPECT_EQ(d->change, -1);
}

TEST(PwCacheFind, BlocksFieldsAndCase) {
    AccountsFixture fx;
    // Put a match across the first block boundary, and a line longer than a block.
    std::string filler;
    while (filler.size() < P::Find::PW_CHUNK_SIZE - 10) filler += "pad" + std::to_string(filler.size()) + ":x:7:7::/:/bin/false\n";
    std::string longgecos(P::Find::PW_CHUNK_SIZE + 100, 'g');
    std::string text = filler + "straddle:x:4242:4242::/home/straddle:/bin/sh\n" + "long:x:4343:4343:" + longgecos +
                       ":/home/long:/bin/sh\n" + "Mail2:x:9:5::/m:/bin/sh\n" + "last:x:4444:4444::/home/last:/bin/sh";
    fx.write("/etc/passwd", text);
    auto lookup = [&](int field, const std::string& value, int flag) {
        int fd = ::open(fx.path("/etc/passwd").c_str(), O_RDONLY | O_CLOEXEC);
        auto r = P::Find::field_with_value_in_pw_file(fd, field, value, flag);
        ::close(fd);
        return r;
    };
    EXPECT_EQ(lookup(0, "straddle", 0).at(5), "/home/straddle");
    EXPECT_EQ(lookup(0, "long", 0).at(4).size(), longgecos.size());
    EXPECT_EQ(lookup(2, "4444", 0).at(0), "last");  // the last line has no line end
    EXPECT_TRUE(lookup(2, "5", 0).empty());         // 5 is a gid here, not a uid
    EXPECT_TRUE(lookup(2, "42", 0).empty());        // no partial numbers
    EXPECT_EQ(lookup(0, "mail2", 1).at(0), "Mail2");
    EXPECT_TRUE(lookup(0, "mail2", 2).empty());
    EXPECT_TRUE(lookup(0, "last:x", 0).empty());

    EXPECT_EQ(P::PwFile::get_keyvalue_from_pwfile(fx.path("/etc/passwd"), 2, "straddle"), "4242");
    EXPECT_EQ(P::PwFile::get_keyvalue_from_pwfile(fx.path("/etc/passwd"), 2, "nosuch"), std::nullopt);
    EXPECT_TRUE(P::PwFile::get_line_from_pwfile(fx.path("/nonexistent"), "root").empty());
}
