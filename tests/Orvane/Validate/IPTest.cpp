/*
 * Checks the address validators against tables of expected answers. The plain IPv4 and IPv6 rows
 * are also put to inet_pton, so a wrong row in the table shows up as well as a wrong validator.
 * Prefixes and ranges have no such reference and rest on the table alone.
 */
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include "Orvane/Validate/IP.hpp"

namespace IP = Orvane::Validate::IP;

namespace {
bool pton(int af, const std::string& s) {
    // 16 bytes hold an IPv6 address, the larger of the two families; the parsed value is not used.
    unsigned char buf[16];
    // inet_pton gives 0 for bad text and -1 for an unknown family, so only 1 counts as valid.
    return inet_pton(af, s.c_str(), buf) == 1;
}
}  // namespace

TEST(ValidateIP, Ipv4AgainstInetPton) {
    // inet_pton agrees except where the panel refuses a first octet of 0.
    struct Row {
        const char* text;
        bool valid;
    };
    // The twenty-digit octet does not fit in 64 bits, so a parser that let it wrap could take it
    // for a small number.
    const Row rows[] = {
        {"1.2.3.4", true},      {"255.255.255.255", true}, {"10.0.0.1", true},    {"256.1.1.1", false},
        {"01.2.3.4", false},    {"1.2.3", false},          {"1.2.3.4.5", false},  {"1..3.4", false},
        {"1.2.3.4 ", false},    {"1.2.3.-4", false},       {"", false},           {"a.b.c.d", false},
        {"1.2.3.0004", false},  {"99999999999999999999.1.1.1", false},        {"1.2.3.4\n", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(IP::is_valid_ipv4(r.text), r.valid);
        EXPECT_EQ(pton(AF_INET, r.text), r.valid);
    }
    EXPECT_FALSE(IP::is_valid_ipv4("0.1.2.3"));
    EXPECT_FALSE(IP::is_valid_ipv4("0"));
}

TEST(ValidateIP, Ipv6AgainstInetPton) {
    struct Row {
        const char* text;
        bool valid;
    };
    // A dotted tail fills two of the eight groups: six groups before it make 8 and pass, seven
    // make 9 and fail.
    const Row rows[] = {
        {"::", true},
        {"::1", true},
        {"1::", true},
        {"1:2:3:4:5:6:7:8", true},
        {"1:2:3:4:5:6:7", false},
        {"1:2:3:4:5:6:7:8:9", false},
        {"1::2::3", false},
        {":1:2:3:4:5:6:7", false},
        {"1:2:3:4:5:6:7:", false},
        {"::ffff:192.0.2.1", true},
        {"1:2:3:4:5:6:192.0.2.1", true},
        {"1:2:3:4:5:6:7:192.0.2.1", false},
        {"::ffff:256.0.2.1", false},
        {"fe80::abcd:EF01", true},
        {"12345::1", false},
        {"g::1", false},
        {":::", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(IP::is_valid_ipv6(r.text), r.valid);
        EXPECT_EQ(pton(AF_INET6, r.text), r.valid);
    }
}

TEST(ValidateIP, MasksPrefixesAndRanges) {
    struct Row {
        const char* text;
        bool cidr_or_prefix;
        bool range;
    };
    const Row rows[] = {
        {"10.0.0.0/8", true, true},
        {"10.0.0.0/32", true, true},
        {"10.0.0.0/0", false, false},
        {"10.0.0.0/33", false, false},
        {"10.0.0.0/8/junk", false, false},
        {"10.0.0.0/", false, false},
        {"10.0.0.0/0008", false, false},
        {"10.0.0.0/99999999999999999999", false, false},
        {"2001:db8::/32", true, true},
        {"2001:db8::/128", true, true},
        {"2001:db8::/0", false, false},
        {"2001:db8::/129", false, false},
        {"2001:db8::/64/1", false, false},
        {"10.0.0.1-254", false, true},
        {"10.0.0.1-0.254", false, true},
        {"10.0.0.1-10.0.0.9", false, true},
        {"1-10.0.0.9", false, true},
        {"10.0.0.1-256", false, false},
        {"10.0.0.1-", false, false},
        {"2001:db8::1-2001:db8::9", false, true},
        {"2001:db8::1-10", false, false},
        {"1.2.3.4", true, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(IP::is_valid_ip_cidr_or_prefix(r.text), r.cidr_or_prefix);
        EXPECT_EQ(IP::is_valid_ip_range_cidr_or_prefix(r.text), r.range);
    }
    EXPECT_EQ(IP::ip_version("1.2.3.4"), 4);
    EXPECT_EQ(IP::ip_version("::1"), 6);
    // Text that is neither kind gives no version instead of throwing.
    EXPECT_EQ(IP::ip_version("x"), std::nullopt);
    EXPECT_FALSE(IP::is_valid_ip_range_cidr_or_prefix("0"));
}
