/*
 * Covers the user record and its companions without touching a store: which attributes the
 * constructor accepts, what the serialised and SQL forms contain, and how service settings are
 * overlaid and compared. A record checks its attributes on construction and again when one is set,
 * while the Lite form skips those checks. The closing parts pin the percentage arithmetic of
 * issues and the lookup of annotations by full name and service.
 */
#include <gtest/gtest.h>

#include "Orvane/Exception.hpp"
#include "Orvane/UserManager/Annotation.hpp"
#include "Orvane/UserManager/Issue.hpp"
#include "Orvane/UserManager/Record.hpp"
#include "tests/support/AccountsFixture.hpp"

using nlohmann::json;
using Orvane::UserManager::Record;

namespace {

bool accepted(json attrs) {
    try {
        Record r(std::move(attrs));
        return true;
    } catch (const Orvane::Exception::Error&) {
        return false;
    }
}

json sub(json extra = json::object()) {
    json a = {{"type", "sub"}, {"username", "alice"}, {"domain", "example.com"}};
    // Extras overwrite the defaults, so a case differs from a valid record in just the keys it
    // names.
    for (auto it = extra.begin(); it != extra.end(); ++it) a[it.key()] = it.value();
    return a;
}

}  // namespace

TEST(UserManagerRecord, Validators) {
    orvane_test::AccountsFixture fx;
    struct Case {
        json attrs;
        bool ok;
    };
    // Some limits sit on the edge: 1300000000 is refused as an invitation expiry and 1300000001
    // accepted, while null is allowed too. A sub-account needs a domain, a service does not. An
    // http avatar is refused where https passes, and a phone number needs both the leading + and
    // digits.
    const Case cases[] = {
        {sub(), true},
        {{{"type", "service"}, {"username", "alice"}, {"domain", ""}}, true},
        {sub({{"domain", ""}}), false},
        {{{"type", "orvane"}, {"username", "bob"}}, true},
        {{{"type", "bogus"}, {"username", "x"}}, false},
        {sub({{"username", ""}}), false},
        {sub({{"has_invite", "2"}}), false},
        {sub({{"has_invite", true}, {"synced_password", 0}}), true},
        {sub({{"invite_expiration", 1300000000}}), false},
        {sub({{"invite_expiration", 1300000001}}), true},
        {sub({{"invite_expiration", nullptr}}), true},
        {sub({{"phone_number", "+1 555 0100;ext=42"}}), true},
        {sub({{"phone_number", "555-0100"}}), false},
        {sub({{"phone_number", "+;ext=1"}}), false},
        {sub({{"avatar_url", "http://example.com/a.png"}}), false},
        {sub({{"avatar_url", "https://example.com/a.png"}}), true},
        {sub({{"alternate_email", "not an address"}}), false},
        {sub({{"alternate_email", "alice@elsewhere.example"}}), true},
        {sub({{"real_name", "Alice <script>"}}), false},
        {sub({{"real_name", "Alice O'Neil"}}), true},
        {sub({{"can_delete", 1}}), false},
        {sub({{"special", "yes"}}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(accepted(c.attrs), c.ok) << c.attrs.dump();
}

TEST(UserManagerRecord, TypeRulesHoldWhateverTheOrderOfAttributes) {
    orvane_test::AccountsFixture fx;
    // nlohmann keeps keys sorted: "domain" and "username" come before "type".
    EXPECT_TRUE(accepted({{"username", "alice"}, {"domain", ""}, {"type", "service"}}));
    // The same values pass for a service, so the domain must be judged against the final type and
    // not in key order.
    EXPECT_FALSE(accepted({{"username", "alice"}, {"domain", ""}, {"type", "sub"}}));
    Record r(sub());
    EXPECT_THROW(r.accessor("domain", ""), Orvane::Exception::Error);
    EXPECT_EQ(r.get("domain"), "example.com");
}

TEST(UserManagerRecord, SerialisedFormsNeverCarryThePasswordOrHashesUnlessAsked) {
    orvane_test::AccountsFixture fx;
    Record r(sub());
    // Setting the password derives both hashes at once; the plain text itself stays out of the
    // serialised forms checked below, even when hashes are asked for.
    r.password("s3cret-Pass");
    EXPECT_TRUE(r.get("password_hash").get<std::string>().starts_with("$"));
    EXPECT_EQ(r.get("digest_auth_hash").get<std::string>().size(), 32u);
    const json pub = r.as_hashref();
    for (const char* secret : {"password", "password_hash", "digest_auth_hash"}) {
        EXPECT_FALSE(pub.contains(secret)) << secret;
        EXPECT_FALSE(r.TO_JSON().contains(secret)) << secret;
    }
    EXPECT_FALSE(pub["guid"].get<std::string>().empty());  // made on the way
    const json all = r.as_hashref(true);
    EXPECT_TRUE(all.contains("password_hash"));
    EXPECT_FALSE(all.contains("password"));
    EXPECT_EQ(all["full_username"], "alice@example.com");
    // No services were given, yet the output still lists ftp as disabled, so readers need not test
    // for a missing key.
    EXPECT_EQ(all["services"]["ftp"]["enabled"], 0);
    // The stored columns only, sorted; the guid last in the update.
    auto [insert, values] = r.as_insert();
    EXPECT_EQ(insert.substr(0, insert.find(')') + 1),
              "INSERT INTO users (alternate_email, avatar_url, digest_auth_hash, domain, guid, has_invite, "
              "invite_expiration, password_hash, phone_number, real_name, synced_password, type, username)");
    EXPECT_EQ(values.size(), 13u);
    auto [update, uvalues] = r.as_update();
    EXPECT_EQ(uvalues.back(), r.guid());
}

TEST(UserManagerRecord, ServicesOverlayAndLite) {
    orvane_test::AccountsFixture fx;
    Record r(sub({{"services", {{"ftp", {{"enabled", 1}, {"quota", 10}, {"homedir", "a"}}}}}}));
    EXPECT_EQ(r.has_service("ftp"), 1);
    EXPECT_EQ(r.has_service("email"), 0);
    EXPECT_THROW(r.has_service("gopher"), Orvane::Exception::InvalidParameter);
    // Overlay merges down to the single setting and returns a new record; r keeps its own values
    // for the comparisons below.
    Record changed = r.overlay({{"services", {{"ftp", {{"quota", "10"}}}}}});
    EXPECT_EQ(changed.services()["ftp"]["homedir"], "a");  // kept
    EXPECT_EQ(changed.have_service_settings_changed(r, "ftp"), 0);  // 10 and "10" are the same
    Record more = r.overlay({{"services", {{"ftp", {{"quota", 20}}}}}});
    EXPECT_EQ(more.have_service_settings_changed(r, "ftp"), 1);
    EXPECT_THROW(r.overlay(json::array()), Orvane::Exception::InvalidParameter);

    // Lite skips the validators: neither this type nor the empty username would pass in a Record.
    Record::Lite lite({{"type", "anything"}, {"username", ""}});
    EXPECT_EQ(lite.upgrade_obj().get("type"), "anything");
    EXPECT_FALSE(lite.upgrade_obj().is_lite());

    Record invited(sub({{"has_invite", 1}}));
    // An invitation without an expiry counts as expired.
    EXPECT_EQ(invited.has_expired_invite(), 1);
    // A limit of 0 gives 0 instead of a division by zero; 5 of 20 gives 25 percent.
    EXPECT_EQ(Orvane::UserManager::Issue({{"used", 5}, {"limit", 0}}).percent_used(), 0.0);
    EXPECT_EQ(Orvane::UserManager::Issue({{"used", 5}, {"limit", 20}}).percent_used(), 25.0);
}

TEST(UserManagerRecord, AnnotationListLaterEntryWins) {
    using Orvane::UserManager::Annotation;
    // Both entries share user, domain and service. Only merged differs, so the value read back
    // tells which one was kept.
    Orvane::UserManager::AnnotationList list({Annotation({{"service", "ftp"}, {"username", "a"}, {"domain", "x.com"}, {"merged", 0}}),
                                              Annotation({{"service", "ftp"}, {"username", "a"}, {"domain", "x.com"}, {"merged", 1}})});
    ASSERT_NE(list.lookup_by("a@x.com", "ftp"), nullptr);
    EXPECT_TRUE(list.lookup_by("a@x.com", "ftp")->merged());
    EXPECT_EQ(list.lookup_by("a@x.com", "email"), nullptr);
    Record::Lite not_service({{"type", "sub"}, {"username", "a"}, {"domain", "x.com"}});
    // This lookup works on service records; passing a sub is a caller's mistake and throws, unlike
    // a missing entry in lookup_by, which gives null.
    EXPECT_THROW(list.lookup(not_service), Orvane::Exception::InvalidParameter);
}
