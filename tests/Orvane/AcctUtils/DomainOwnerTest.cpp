/*
 * Resolves domains to the accounts that own them and checks the answers built on that: ownership
 * by domain level, an account's own owner, suspension and webmail-style names. Apart from the
 * name-parsing test, each test fills a fresh AccountsFixture and then queries it. Lookups remember
 * what they found, so call order matters: the first test relies on an earlier answer and later
 * clears the cache before loading the whole map.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include "Orvane/Exception.hpp"

#include "Orvane/AcctUtils/DomainOwner.hpp"
#include "Orvane/AcctUtils/Lookup/Webmail.hpp"
#include "Orvane/AcctUtils/Owner.hpp"
#include "Orvane/AcctUtils/Suspended.hpp"
#include "tests/support/AccountsFixture.hpp"

namespace T = Orvane::AcctUtils::DomainOwner::Tiny;
namespace DO = Orvane::AcctUtils::DomainOwner;
using orvane_test::AccountsFixture;

namespace {
T::Options empty_default() {
    T::Options o;
    o.default_owner = "";
    return o;
}
}  // namespace

TEST(DomainOwner, ThreeRoadsAndTheFallback) {
    AccountsFixture fx;
    fx.add_user(AccountsFixture::User::named("alice", 1001, "alice.example"));
    auto bob = AccountsFixture::User::named("bob", 1002, "");
    bob.domains = {"bob-extra.example"};
    bob.account_data = true;
    fx.add_user(bob);
    fx.add_valiases("viaowner.example", 1002);  // bob's file, not in any map

    auto r = T::getdomainowner_with_reason("viaowner.example");
    EXPECT_EQ(r.owner, "bob");
    EXPECT_EQ(r.reason, T::REASON_VALIASES);
    r = T::getdomainowner_with_reason("Alice.Example");
    EXPECT_EQ(r.owner, "alice");
    EXPECT_EQ(r.reason, T::REASON_DOMAIN_FILES);
    EXPECT_EQ(T::domain_has_owner("alice.example"), 1);  // remembered from the lookup above

    // Unowned: the fallback, or the caller's default whenever one is given.
    EXPECT_EQ(T::getdomainowner("nobody-here.example"), T::DEFAULT_USER_TO_RETURN);
    EXPECT_EQ(T::getdomainowner("nobody-here.example", empty_default()), "");
    T::Options other;
    other.default_owner = "fallback";
    EXPECT_EQ(T::getdomainowner("nobody-here.example", other), "fallback");
    EXPECT_EQ(T::domain_has_owner("nobody-here.example"), 0);
    EXPECT_EQ(DO::is_domain_owned_by("nobody-here.example", "nobody"), 0);
    EXPECT_EQ(DO::is_domain_owned_by("alice.example", "alice"), 1);
    // A numeric user is read as a uid, and 1001 is alice's. An unknown one such as 4040 throws
    // below, while an unowned domain merely gives 0.
    EXPECT_EQ(DO::is_domain_owned_by("alice.example", "1001"), 1);
    EXPECT_THROW(DO::is_domain_owned_by("", "alice"), Orvane::Exception::InvalidParameter);
    EXPECT_THROW(DO::is_domain_owned_by("alice.example", "4040"), Orvane::Exception::InvalidParameter);
    EXPECT_EQ(DO::gettruedomainowner("alice.example"), "alice");
    // bob-extra.example is in bob's domains list but was not the third argument of named(), so
    // this lookup falls to the caller's default, although getdomainowner names bob for it at the
    // end.
    EXPECT_EQ(DO::gettruedomainowner("bob-extra.example", empty_default()), "");

    // Names that are no domain never reach a file or a path.
    fx.write("/etc/valiases/x", "");
    // The cases are 256 characters, a short name without a dot, two paths, a leading dot and an
    // empty label. Each gives the caller's default rather than an exception.
    for (std::string bad : {std::string(256, 'a'), std::string("ab"), std::string("../etc/passwd"),
                            std::string("a/b.example"), std::string(".hidden.example"), std::string("a..b")})
        EXPECT_EQ(T::getdomainowner(bad, empty_default()), "") << bad;

    // With the whole map loaded, a domain absent from it has no owner at all.
    T::clearcache();
    // Clearing comes first because viaowner.example was already resolved to bob above and that
    // answer could be remembered. After the build its valiases file no longer counts.
    T::build_domain_cache();
    EXPECT_EQ(T::getdomainowner("viaowner.example", empty_default()), "");
    EXPECT_EQ(T::getdomainowner("bob-extra.example"), "bob");
}

TEST(DomainOwner, OrdinaryUserFindsDomainsInOwnData) {
    AccountsFixture fx;
    auto carol = AccountsFixture::User::named("carol", 1003, "carol.example");
    carol.domains = {"second.example"};
    fx.add_user(carol);
    // Both maps are empty and, at mode 0600, closed to all but their owner, so uid 1003 has to
    // find second.example in carol's own data.
    fx.write("/etc/trueuserdomains", "", 0600);
    fx.write("/etc/userdomains", "", 0600);
    EXPECT_TRUE(AccountsFixture::run_as(1003, 1003, [] {
        auto r = T::getdomainowner_with_reason("second.example");
        return r.owner == "carol" && r.reason == std::string(T::REASON_OWN_DATA) &&
               T::getdomainowner("other.example", empty_default()).empty();
    }));
}

TEST(DomainOwner, LevelsOwnersAndSuspension) {
    AccountsFixture fx;
    auto reseller = AccountsFixture::User::named("resel", 1010, "resel.example");
    fx.add_user(reseller);
    auto child = AccountsFixture::User::named("child", 1011, "child.example");
    child.owner = "resel";
    fx.add_user(child);
    fx.add_user(AccountsFixture::User::named("dave", 1012, "dave.example"));
    fx.write("/var/orvane/resellers", "resel:all\n");
    fx.write("/var/named/zone-only.example.db", "");
    fx.add_valiases("child.example", 1011);
    fx.add_valiases("dave.example", 1012);

    // Looks above the full name: sub.child.example has no account of its own, but child.example
    // belongs to child, who is neither dave nor owned by him, so that level is reported.
    auto c = DO::check_each_domain_level_for_ownership("dave", "sub.child.example");
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.level, "child.example");
    EXPECT_EQ(c.owner, "child");
    // The reseller that owns the account may use its levels.
    EXPECT_TRUE(DO::check_each_domain_level_for_ownership("resel", "www.sub.child.example").ok);
    EXPECT_TRUE(DO::check_each_domain_level_for_ownership("dave", "sub.dave.example").ok);
    // A zone file without an account still blocks the name. The owner is then empty, which tells
    // this refusal from one where another account holds the level.
    c = DO::check_each_domain_level_for_ownership("dave", "a.zone-only.example");
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.level, "zone-only.example");
    EXPECT_EQ(c.owner, "");

    namespace O = Orvane::AcctUtils::Owner;
    EXPECT_EQ(O::getowner("child"), "resel");
    EXPECT_EQ(O::getowner("dave"), "root");
    EXPECT_EQ(O::getowner("root"), O::DEFAULT_OWNER);
    EXPECT_EQ(O::getowner("someone@child.example"), "resel");  // the system account behind it
    EXPECT_EQ(O::getowner("someone@unknown.example"), "");
    EXPECT_EQ(O::getowner(".child"), "");
    EXPECT_EQ(O::getowner(""), std::nullopt);

    namespace S = Orvane::AcctUtils::Suspended;
    fx.suspend("dave");
    // This file exists so that "../suspended-x" would hit something from a directory just below
    // /var/orvane; the false answer then rests on the name being refused.
    fx.write("/var/orvane/suspended-x", "");
    EXPECT_TRUE(S::is_suspended("dave"));
    EXPECT_FALSE(S::is_suspended("child"));
    EXPECT_FALSE(S::is_suspended("../suspended-x"));
    EXPECT_FALSE(S::is_suspended(""));
}

TEST(DomainOwner, MailStyleNames) {
    namespace W = Orvane::AcctUtils::Lookup::Webmail;
    struct Row {
        const char* name;
        int webmail;
        int strict;
    };
    const Row rows[] = {
        {"bob@example.com", 1, 1}, {"bob+example.com", 1, 0}, {"b@x.c", 1, 1},   {"bob", 0, 0},
        {"a@b", 0, 0},              {"@bob.com", 0, 0},         {"bob@", 0, 0},     {"bob@x@y.com", 0, 0},
        {"bob@example.c@", 0, 0},  {"bo b@example.com", 1, 0}, {".bob@x.com", 0, 0}, {"bob@x.", 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(W::is_webmail_user(r.name), r.webmail);
        EXPECT_EQ(W::is_strict_webmail_user(r.name), r.strict);
    }
    EXPECT_EQ(W::normalize_webmail_user("bob%example.com"), "bob@example.com");
    EXPECT_EQ(W::normalize_webmail_user_parts("bob+example.com"), std::make_pair(std::string("bob"), std::string("example.com")));
}
