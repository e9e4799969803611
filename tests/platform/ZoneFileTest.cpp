// The zone-file editor, checked against the DNS server's own reader: every
// edit must leave a zone that named-checkzone loads, with exactly the
// records asked for.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/Orvane/DnsUtils/ZoneFile.hpp"

namespace {

using Orvane::DnsUtils::ZoneFile::Zone;
using Records = std::set<std::string>;

// Line 12 (the TXT record) takes its owner from the MX record before it.
constexpr const char* ZONE = R"($TTL 14400
@	86400	IN	SOA	ns1.bob.example.	hostmaster.bob.example. (
		2024010101	; serial
		3600 1800 1209600 86400 )
	IN	NS	ns1.bob.example.
	IN	NS	ns2.far.example.
@	IN	A	192.0.2.10
ns1	IN	A	192.0.2.10
mail	IN	A	192.0.2.10
bob.example.	IN	MX	0	mail
@	IN	MX	10	mx.far.example.
	IN	TXT	"v=spf1 mx -all ; not a comment"
$ORIGIN sub.bob.example.
www	IN	CNAME	bob.example.
)";

// A status of -1 means that the command could not be started. It differs from 0, so server_view
// treats it like a refused zone.
struct Run {
    int status = -1;
    std::string out;
};

Run run(const std::string& cmd) {
    Run r;
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    // A line longer than the buffer arrives in pieces, which are simply joined again in out.
    std::array<char, 512> buf{};
    while (p && std::fgets(buf.data(), buf.size(), p)) r.out += buf.data();
    if (p) r.status = ::pclose(p);
    return r;
}

// The zone as the DNS server reads it: one canonical line per record, or
// the checker's report when it refuses the zone.
Records server_view(const std::string& text, const std::string& origin = "bob.example") {
    char path[] = "/tmp/zonefile-test-XXXXXX";
    const int fd = ::mkstemp(path);
    EXPECT_GE(fd, 0);
    ::close(fd);
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before the checker opens it.
    std::ofstream(path) << text;
    // -D with "-o -" prints the zone in canonical form to standard output. "-i local" limits the
    // integrity checks to names inside the zone, so a host such as mx.far.example needs no DNS
    // lookup.
    const Run r = run("named-checkzone -q -D -o - -i local " + origin + " " + path);
    ::unlink(path);
    Records out;
    // A refused zone becomes a single entry that cannot equal a set of records, so the comparison
    // fails and shows the checker's message.
    if (r.status != 0) return {"refused: " + r.out};
    std::size_t start = 0;
    while (start < r.out.size()) {
        auto end = r.out.find('\n', start);
        if (end == std::string::npos) end = r.out.size();
        std::string line;
        // Runs of blanks and tabs shrink to one space and leading ones vanish, so expected records
        // can be written without the checker's column padding.
        for (char c : r.out.substr(start, end - start)) {
            const bool blank = c == ' ' || c == '\t';
            if (!blank) line += c;
            else if (!line.empty() && line.back() != ' ') line += ' ';
        }
        // The SOA record is left out, which keeps the serial number out of the comparison.
        if (!line.empty() && line.find(" SOA ") == std::string::npos) out.insert(line);
        start = end + 1;
    }
    return out;
}

// Builds an expected view from a copy, so the caller's set is unchanged. Additions come first, and
// dropping a line that is not there does nothing.
Records with(Records r, std::initializer_list<const char*> add, std::initializer_list<const char*> drop = {}) {
    for (const char* a : add) r.insert(a);
    for (const char* d : drop) r.erase(d);
    return r;
}

TEST(ZoneFile, ReadsOwnersOriginsAndLines) {
    // The origin is given with capitals and a final dot, yet the lookups below use the plain
    // lower-case name.
    Zone z(ZONE, "Bob.Example.");
    std::vector<std::pair<std::string, int>> apex;
    for (const auto* r : z.records_of("bob.example")) apex.emplace_back(r->type, r->line);
    EXPECT_EQ(apex, (std::vector<std::pair<std::string, int>>{
                        {"SOA", 2}, {"NS", 5}, {"NS", 6}, {"A", 7}, {"MX", 10}, {"MX", 11}, {"TXT", 12}}));
    const auto mx = z.mx_records();
    ASSERT_EQ(mx.size(), 2u);
    // "mail" has no final dot, so the origin is appended. "mx.far.example." below is already
    // complete and just loses its dot.
    EXPECT_EQ(mx[0]->mx_exchanger(), "mail.bob.example");
    EXPECT_EQ(mx[0]->mx_priority(), 0);
    EXPECT_EQ(mx[1]->mx_exchanger(), "mx.far.example");
    ASSERT_EQ(z.records_of("www.sub.bob.example").size(), 1u);
    EXPECT_EQ(z.serial(), 2024010101u);
}

TEST(ZoneFile, EditsGiveExactlyTheRecordsAskedFor) {
    const Records before = server_view(ZONE);
    // Both checks guard the baseline. A refused zone is not empty either, so the TXT record is
    // looked for as well, and on failure the first entry shows the checker's report. The emptiness
    // check has to come first because begin() is dereferenced there.
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(before.count("bob.example. 14400 IN TXT \"v=spf1 mx -all ; not a comment\""), 1u)
        << *before.begin();

    struct Case {
        const char* name;
        std::function<bool(Zone&)> edit;
        Records expected;
    };
    // Callers name an exchanger in full, with or without the final dot and in either case, even
    // where the zone has the short form "mail". The expected sets differ from the baseline by just
    // the MX records concerned, so the inherited TXT owner is checked in all four cases.
    const Case cases[] = {
        {"add after the last MX", [](Zone& z) { return z.add_mx(20, "Backup.Far.Example."); },
         with(before, {"bob.example. 14400 IN MX 20 backup.far.example."})},
        {"change in place", [](Zone& z) { return z.change_mx(10, "mx.far.example", 5, "mx2.far.example"); },
         with(before, {"bob.example. 14400 IN MX 5 mx2.far.example."}, {"bob.example. 14400 IN MX 10 mx.far.example."})},
        // The TXT record inherited its owner from the removed line.
        {"remove a line another record takes its owner from",
         [](Zone& z) { return z.remove_mx(10, "mx.far.example."); },
         with(before, {}, {"bob.example. 14400 IN MX 10 mx.far.example."})},
        {"remove a relative exchanger", [](Zone& z) { return z.remove_mx(0, "mail.bob.example"); },
         with(before, {}, {"bob.example. 14400 IN MX 0 mail.bob.example."})},
    };
    for (const auto& c : cases) {
        // A fresh zone for each case keeps the edits from adding up.
        Zone z(ZONE, "bob.example");
        ASSERT_TRUE(c.edit(z)) << c.name;
        EXPECT_EQ(server_view(z.text()), c.expected) << c.name << "\n" << z.text();
    }
}

TEST(ZoneFile, AddsAfterTheSoaWhenThereIsNoMxAndRefusesNoOps) {
    // The text has no final newline, and its NS line takes the owner from the line above. Both
    // have to survive an insertion.
    const std::string text = "$TTL 300\n@ IN SOA ns1.far.example. h.far.example. ( 7 1 1 1 1 )\n  IN NS ns1.far.example.";
    Zone z(text, "two.example");
    // There is no MX record yet, so removing and changing find nothing to match and return false.
    EXPECT_FALSE(z.remove_mx(0, "mx.far.example"));
    EXPECT_FALSE(z.change_mx(0, "mx.far.example", 1, "mx.far.example"));
    ASSERT_TRUE(z.add_mx(0, "mx.far.example"));
    // The same entry in another spelling, with capitals and a final dot, counts as a duplicate.
    EXPECT_FALSE(z.add_mx(0, "MX.far.example."));
    ASSERT_TRUE(z.add_mx(5, "mx2.far.example"));
    EXPECT_FALSE(z.change_mx(0, "mx.far.example", 5, "mx2.far.example")) << "would duplicate an entry";
    EXPECT_EQ(server_view(z.text(), "two.example"),
              (Records{"two.example. 300 IN NS ns1.far.example.", "two.example. 300 IN MX 0 mx.far.example.",
                       "two.example. 300 IN MX 5 mx2.far.example."}));
}

TEST(ZoneFile, SerialsGrowInSerialArithmetic) {
    const std::time_t new_year_eve = 1798675200 + 3600;  // 2026-12-31 01:00 UTC
    struct Case {
        std::uint32_t old_serial, expected;
    };
    // An older date moves to the current day with counter 00. A serial already in that day goes up
    // by one, from 05 to 06, as do 7, which is not in date form, and 2999123199, which lies ahead
    // of the day. The highest 32-bit value wraps to 0, which follows it in serial arithmetic.
    for (const Case c : {Case{2024010101u, 2026123100u}, Case{2026123105u, 2026123106u}, Case{7u, 8u},
                         Case{2999123199u, 2999123200u}, Case{4294967295u, 0u}}) {
        Zone z("@ IN SOA ns1.far.example. h.far.example. (\n " + std::to_string(c.old_serial) + " 1 1 1 1 )\n",
               "two.example");
        EXPECT_EQ(z.raise_serial(new_year_eve), c.expected) << c.old_serial;
        // The new serial must be in the zone itself, not just in the return value.
        EXPECT_EQ(z.serial(), c.expected);
    }
    // Without an SOA record there is no serial to raise, and this is an error instead of a silent
    // no-op.
    Zone none("@ IN NS ns1.far.example.\n", "two.example");
    EXPECT_ANY_THROW(none.raise_serial(new_year_eve));
}

TEST(ZoneFile, RefusesWhatItCannotRead) {
    // In order: a parenthesis left open, one closed without being opened, an unfinished quoted
    // string, an $INCLUDE, a first record with no owner to inherit, and a record without a type.
    // The constructor throws, so no partly read zone can be edited and written back.
    for (const char* text : {"@ IN SOA a. b. ( 1 1 1 1 1\n", "@ IN SOA a. b. 1 1 1 1 1 )\n", "@ IN TXT \"open\n",
                             "$INCLUDE /etc/shadow\n", "  IN A 192.0.2.1\n", "@ 300 IN\n"}) {
        EXPECT_ANY_THROW(Zone(text, "two.example")) << text;
    }
}

}  // namespace
