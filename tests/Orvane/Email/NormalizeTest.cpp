/*
 * Compares the two ways of cleaning addresses: normalize trims blanks, NUL bytes and a final dot
 * and lowers the domain, while scrub also removes what would matter in a path.
 */
#include <gtest/gtest.h>

#include <string>

#include "Orvane/Email/Normalize/EmailLocalPart.hpp"
#include "Orvane/Email/Normalize/EmailOrvane.hpp"

using namespace Orvane::Email::Normalize;
using namespace std::string_literals;

TEST(EmailNormalize, NormalizeKeepsLocalCaseAndLowersDomain) {
    EXPECT_EQ(EmailOrvane::normalize("  Bob@Example.COM. "), "Bob@example.com");
    // The s suffix keeps the bytes behind the NUL; a plain literal would end at "b".
    EXPECT_EQ(EmailOrvane::normalize("b\0ob@ex.com"s), "bob@ex.com");
    EXPECT_EQ(EmailOrvane::normalize(" Bob "), "Bob");
    EXPECT_EQ(EmailLocalPart::normalize("\tbob\n"), "bob");
}

TEST(EmailNormalize, ScrubLeavesNothingAPathCouldUse) {
    struct Row {
        std::string in, local, address;
    };
    // In the last row the local-part form drops the "@" and keeps the case, whereas the address
    // form keeps the "@" and lowers the domain. Both drop the slash and merge the double dot.
    const Row rows[] = {
        {"bob", "bob", "bob"},
        {"../../etc/passwd", "etcpasswd", "etcpasswd"},
        {"a..b.", "a.b", "a.b"},
        {".a/b\0c\n"s, "abc", "abc"},
        {"*", "", ""},
        {"bob@Ex/ample..com", "bobExample.com", "bob@example.com"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(EmailLocalPart::scrub(r.in), r.local) << r.in;
        EXPECT_EQ(EmailOrvane::scrub(r.in), r.address) << r.in;
    }
}
