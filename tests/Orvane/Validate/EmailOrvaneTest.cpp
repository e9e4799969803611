/*
 * Checks the mailbox address rule, the split of an address into name and domain, and the normal
 * form of a domain. The split does not validate, so it gives an answer for addresses that is_valid
 * refuses.
 */
#include <gtest/gtest.h>

#include "Orvane/Validate/Domain/Normalize.hpp"
#include "Orvane/Validate/EmailOrvane.hpp"

using namespace Orvane::Validate;

TEST(EmailOrvane, IsValidTable) {
    struct Row {
        const char* address;
        bool valid;
    };
    // The last row guards against a pattern whose "$" would match before a final newline.
    const Row rows[] = {
        {"bob@example.com", true},
        {"b.o-b_1{x}~@sub.example.co.uk", true},
        {"bob", false},                 // no domain
        {"@example.com", false},        // no local part
        {"bob@", false},
        {"bob@localhost", false},       // a domain needs a dot
        {"bo b@example.com", false},
        {"bob.@example.com", false},
        {"a..b@example.com", false},
        {"bob+tag@example.com", false},  // '+' is outside the mailbox set
        {"bob@exa_mple.com", false},
        {"bob@a@example.com", false},
        {"bob@*.example.com", false},
        {"bob@example.com\n", false},
    };
    for (const auto& r : rows) EXPECT_EQ(EmailOrvane::is_valid(r.address), r.valid) << r.address;
}

TEST(EmailOrvane, NameAndDomainSplitAtFirstAt) {
    auto p = EmailOrvane::get_name_and_domain("bob@example.com");
    EXPECT_EQ(p.name, "bob");
    EXPECT_EQ(p.domain, "example.com");
    // Without an "@" the whole text is the name and the domain is empty.
    p = EmailOrvane::get_name_and_domain("bob");
    EXPECT_EQ(p.name, "bob");
    EXPECT_EQ(p.domain, "");
    // The second "@" stays in the domain, so a caller must validate separately.
    p = EmailOrvane::get_name_and_domain("a@b@c");
    EXPECT_EQ(p.name, "a");
    EXPECT_EQ(p.domain, "b@c");
}

TEST(DomainNormalize, TrimLowerFinalDot) {
    // Whitespace has to go first: the dot is the last character only after " \n" is trimmed.
    EXPECT_EQ(Domain::Normalize::normalize("  Example.COM. \n"), "example.com");
    EXPECT_EQ(Domain::Normalize::normalize("example.com"), "example.com");
    EXPECT_EQ(Domain::Normalize::normalize(""), "");
    // A lone dot leaves an empty text, which callers must expect.
    EXPECT_EQ(Domain::Normalize::normalize("."), "");
}
