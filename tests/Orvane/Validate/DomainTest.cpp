/*
 * Checks domain names at three levels: the plain shape, the customer rule that also refuses
 * reserved endings and the maker's names, and the wildcard forms. The customer rule depends on the
 * name of the host, which the test replaces through the shared AcctUtils hooks and resets
 * afterwards so that later tests do not see the fake. The plain checks give a status or a bool,
 * while the _or_die forms throw on refusal.
 */
#include <gtest/gtest.h>

#include "Orvane/AcctUtils/Hooks.hpp"
#include "Orvane/Validate/Domain.hpp"
#include "Orvane/WildcardDomain/Tiny.hpp"

namespace D = Orvane::Validate::Domain;
namespace Hooks = Orvane::AcctUtils::Hooks;

TEST(ValidateDomain, ShapeAndLabels) {
    const std::string label63(63, 'a'), label64(64, 'a');
    // 254 bytes: four labels of 62 and a last of 2, joined by dots.
    const std::string name254 = std::string(62, 'a') + "." + std::string(62, 'b') + "." + std::string(62, 'c') + "." +
                                std::string(62, 'd') + ".ef";
    // 4 * 62 letters, 4 dots and 2 letters make 254. If this were off, the rows on the length
    // limit would prove nothing, so the test stops.
    ASSERT_EQ(name254.size(), 254u);
    struct Row {
        std::string name;
        bool valid;
    };
    // "x" + name254 has a first label of 63, still allowed, so its total of 255 is the only reason
    // to refuse it.
    const Row rows[] = {
        {"example.com", true},
        {"a.b", true},
        {label63 + ".com", true},
        {label64 + ".com", false},
        {name254, true},
        {"x" + name254, false},
        {"-a.com", false},
        {"a-.com", false},
        {"a-b.com", true},
        {"a..com", false},
        {".a.com", false},
        {"example.123", true},
        {"example.xn--p1ai", true},
        {"example.xn--", false},
        {"example.com.", false},
        {"example", false},
        {"exa_mple.com", false},
        {"1.2.3.4", false},
        {"::1", false},
        {"example.com\n", false},
        {"", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto c = Orvane::Validate::Domain::Tiny::validdomainname(r.name, true);
        EXPECT_EQ(c.status, r.valid);
        // The message has two roles: the name itself on success, the reason on refusal.
        if (r.valid) EXPECT_EQ(c.message, r.name);
        else EXPECT_FALSE(c.message.empty());
    }
}

TEST(ValidateDomain, CustomerRule) {
    Hooks::Hooks h;
    // A host outside the maker's domains, so that the orvane names below are refused.
    h.gethostname = [] { return std::string("host.example.org"); };
    Hooks::set(h);
    const char* refused[] = {"x.json", "a.localhost", "A.LOCALHOST", "b.Invalid", "c.lock", "d.bkup2",
                             "localhost.localdomain", "orvane.net", "sub.orvane.com", "www.example.com"};
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        // The shape is fine for each of these names, so the refusals that follow come from the
        // customer rule alone.
        EXPECT_TRUE(D::Tiny::validdomainname(name, true).status);
        std::string reason;
        EXPECT_FALSE(D::is_valid_orvane_domain(name, &reason));
        EXPECT_NE(reason.find(name), std::string::npos) << reason;
        EXPECT_THROW(D::valid_domainname_for_customer_or_die(name), Orvane::Validate::DomainNotAllowed);
    }
    std::string reason;
    // "json" is reserved as an ending, not as a part of a label. On success reason holds the name.
    EXPECT_TRUE(D::is_valid_orvane_domain("jsonfoo.com", &reason));
    EXPECT_EQ(reason, "jsonfoo.com");
    EXPECT_FALSE(D::is_valid_orvane_domain("bad..com", &reason));

    // The maker's own servers may hold the maker's names.
    h.gethostname = [] { return std::string("build1.orvane.net"); };
    Hooks::set(h);
    // The same name was refused above; only the host has changed.
    EXPECT_TRUE(D::is_valid_orvane_domain("sub.orvane.com"));
    Hooks::reset();

    EXPECT_THROW(D::valid_rfc_domainname_or_die("a..b"), Orvane::Validate::InvalidDomain);
    EXPECT_EQ(D::valid_rfc_domainname_or_die("a.b"), 1);
}

TEST(ValidateDomain, Wildcards) {
    namespace W = Orvane::WildcardDomain::Tiny;
    EXPECT_TRUE(W::is_wildcard_domain("*.example.com"));
    // A wildcard domain needs "*" as its whole first label, while contains_wildcard_domain also
    // takes "a*".
    EXPECT_FALSE(W::is_wildcard_domain("a*.example.com"));
    EXPECT_TRUE(W::contains_wildcard_domain("a*.example.com"));
    EXPECT_TRUE(D::is_valid_wildcard_domain("*.example.com"));
    // A plain name passes the wildcard check too; the star is optional.
    EXPECT_TRUE(D::is_valid_wildcard_domain("example.com"));
    EXPECT_FALSE(D::is_valid_wildcard_domain("a.*.example.com"));
    EXPECT_FALSE(D::is_valid_wildcard_domain("*a.example.com"));
    EXPECT_TRUE(D::validwildcarddomain("*.example.com").status);
    EXPECT_FALSE(D::validwildcarddomain("a.*.example.com").status);
    EXPECT_TRUE(D::valid_wild_domainname("*.example.com", true).status);
    EXPECT_EQ(D::valid_wild_domainname_or_die("*.example.com"), 1);
}
