// MX entries through the mail API and the privileged MX helper stand-in:
// the zones it writes are read back by named-checkzone, the DNS server's own
// zone reader.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Orvane/API/Email.hpp"
#include "Orvane/API/Email/MX.hpp"
#include "Orvane/AdminBin.hpp"
#include "Orvane/Orvane.hpp"
#include "Orvane/Sys/Hostname.hpp"
#include "platform/Orvane/Email/MX.hpp"
#include "platform/Orvane/Wrapd/MXHandlers.hpp"
#include "platform/Orvane/Wrapd/Server.hpp"
#include "tests/Orvane/API/MailFixture.hpp"
#include "tests/support/WrapdFixture.hpp"

namespace {

using orvane_test::MailFixture;
using json = nlohmann::json;
namespace Mail = Orvane::API::Email;

// Serial 2024010101 is the floor for the serial checks in the stepwise change test, so a change
// here has to be carried over to last_serial there. The names end in a dot because the zone reader
// would otherwise append the zone's own name to them.
constexpr const char* SOA = "@\tIN\tSOA\tns1.far.example. hostmaster.far.example. ( 2024010101 3600 1800 1209600 300 )\n";

// bob.example: three exchangers, the first this server (it shares the
// apex's address); the TXT record takes its owner from the MX line before it.
const std::string BOB_ZONE = std::string("$TTL 300\n") + SOA +
                             "\tIN\tNS\tns1.far.example.\n"
                             "@\tIN\tA\t192.0.2.10\n"
                             "mail\tIN\tA\t192.0.2.10\n"
                             "@\tIN\tMX\t0\tmail\n"
                             "@\tIN\tMX\t10\tmx.far.example.\n"
                             "\tIN\tTXT\t\"v=spf1 mx -all\"\n"
                             "bob.example.\tIN\tMX\t20\tmx2.far.example.\n";
// One far exchanger at priority 10 and nothing else, so the tests can both alter this zone and
// compare the file byte for byte with this string after a refusal.
const std::string TWO_ZONE = std::string("$TTL 300\n") + SOA +
                             "\tIN\tNS\tns1.far.example.\n"
                             "@\tIN\tMX\t10\tmx.far.example.\n";
// No MX records: the domain itself is the implied exchanger.
const std::string THREE_ZONE = std::string("$TTL 300\n") + SOA + "\tIN\tNS\tns1.far.example.\n";
// The exchanger lies inside the zone and has its own A record, which the zone check needs: with -i
// local an in-zone exchanger without an address is reported.
const std::string CAROL_ZONE = std::string("$TTL 300\n") + SOA +
                               "\tIN\tNS\tns1.far.example.\n"
                               "@\tIN\tMX\t0\tmx.carol.example.\n"
                               "mx\tIN\tA\t192.0.2.20\n";

// The path as the server would name it. Reading or unlinking the file directly needs fx().path()
// around it, while fx().write() takes it as it stands.
std::string zone_file(const std::string& domain) { return "/var/named/" + domain + ".db"; }

// What named-checkzone reads from a zone file: "accepted" and its MX
// records ("priority exchanger"), or its report when it refuses the zone.
struct ServerView {
    // True only when named-checkzone could be started and exited with 0.
    bool accepted = false;
    // Built from the records the tool dumps, so names are absolute and end in a dot, as in "10
    // mx.far.example.". Being a set, it ignores record order and cannot show duplicates.
    std::set<std::string> mx;
    // Every non-empty output line with its fields one space apart, so a test can look up a whole
    // record as one string.
    std::set<std::string> records;
    // The raw output, with stderr mixed in through 2>&1, for use in failure messages.
    std::string report;
};

// Runs named-checkzone and parses its dump. -D prints the zone in canonical form, -o - sends it to
// stdout, and -i local limits the integrity checks to names inside the zone, so the far exchangers
// need no DNS lookup. The arguments go into a shell command unquoted, so both must be plain words.
ServerView server_view(const std::string& domain, const std::string& path) {
    ServerView v;
    const std::string cmd = "named-checkzone -q -D -o - -i local " + domain + " " + path + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::array<char, 512> buf{};
    // fgets hands over at most 511 characters at a time, so a longer line arrives in pieces.
    // Joining everything first and splitting afterwards keeps such a line whole.
    std::string out;
    while (p && std::fgets(buf.data(), buf.size(), p)) out += buf.data();
    // Closed only after the output has been read to its end, and only if popen succeeded. pclose
    // returns the wait status, which is 0 just for a normal exit with code 0.
    v.accepted = p && ::pclose(p) == 0;
    v.report = out;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        // A last line without a newline ends at the end of the text; start then becomes size + 1
        // and the loop stops.
        if (end == std::string::npos) end = out.size();
        // Each buffer is one byte larger than the width in the sscanf format below, leaving room
        // for the terminating zero. Change the two together.
        char owner[256], ttl[32], cls[16], type[16], exchanger[256];
        int priority = 0;
        std::string line;  // its fields one space apart
        // Turns each run of spaces and tabs into one space and drops leading ones: "@\t\tIN  MX"
        // becomes "@ IN MX".
        for (char c : out.substr(start, end - start)) {
            if (c != ' ' && c != '\t') line += c;
            else if (!line.empty() && line.back() != ' ') line += ' ';
        }
        if (!line.empty()) v.records.insert(line);
        if (std::sscanf(line.c_str(), "%255s %31s %15s %15s %d %255s", owner, ttl, cls, type, &priority, exchanger) == 6 &&
            std::string(type) == "MX")
            v.mx.insert(std::to_string(priority) + " " + exchanger);
        start = end + 1;
    }
    return v;
}

// Lets expected records be written as a braced list in the step table and inside EXPECT_EQ, where
// bare braces with commas would be split into several macro arguments.
std::set<std::string> mx_set(std::initializer_list<const char*> entries) { return {entries.begin(), entries.end()}; }

// bob with zones for his three domains, carol (another customer) with one.
class MXBase : public ::testing::Test {
protected:
    // The constructor runs before any derived SetUp, so the zones and the host name file are in
    // place when the helper starts. The host name, host.far.example, is none of the exchangers in
    // the zones, so no entry is local by name alone.
    MXBase() {
        m.fx().add_user(orvane_test::AccountsFixture::User::named("carol", 5002, "carol.example"));
        m.fx().write(zone_file("bob.example"), BOB_ZONE);
        m.fx().write(zone_file("two.example"), TWO_ZONE);
        m.fx().write(zone_file("three.example"), THREE_ZONE);
        m.fx().write(zone_file("carol.example"), CAROL_ZONE);
        m.fx().write(std::string(Orvane::Sys::Hostname::HOSTNAME_FILE), "host.far.example\n");
    }
    std::string read(const std::string& absolute) { return m.read(m.fx().path(absolute)); }
    ServerView view(const std::string& domain) { return server_view(domain, m.fx().path(zone_file(domain))); }
    // The first error text of a call's result.
    static std::string error_of(const json& r) {
        // Gives "" when there is no error, so a search for a piece of text in it fails instead of
        // throwing. The result must have an "errors" key, because operator[] on a const json does
        // not add a missing one.
        return r["errors"].is_array() && !r["errors"].empty() ? r["errors"][0].get<std::string>() : "";
    }

    MailFixture m;
    // Declared last, so it is built after the member above and destroyed before it.
    orvane_test::WrapdFixture wrapd;
};

// The real helper.
class MX : public MXBase {
protected:
    // The handlers are registered before the start, so the helper knows its operations from the
    // first request on.
    void SetUp() override {
        Orvane::Wrapd::MXHandlers::register_handlers();
        wrapd.start();
    }
};

// A helper that only records what reaches it.
class MXRecorded : public MXBase {
protected:
    // Replaces the helper's operations with handlers that append one line per request, "FUNCTION
    // {json}", and answer with success. Tests on this fixture can thus tell what the API sent, but
    // no zone is ever edited.
    void SetUp() override {
        calls = m.fx().path("/mx-calls");
        // A local copy for the lambda to capture by value; the registered handlers then do not
        // depend on this fixture object.
        const std::string log = calls;
        // The stream is a temporary, closed at the end of the statement. The line is therefore in
        // the file before the handler replies, and a test may read the log as soon as its call
        // returns.
        auto record = [log](const Orvane::Wrapd::Request& r) {
            std::ofstream(log, std::ios::app) << r.function << " " << r.data.dump() << "\n";
        };
        // These operations are registered under the fetch action and answer with a single object.
        // The redirect operations below use the action "call" and answer with a list of values, so
        // the two groups need separate loops.
        for (const char* op : {Mail::MXOps::LIST, Mail::MXOps::LIST_ALL, Mail::MXOps::ADD, Mail::MXOps::CHANGE,
                               Mail::MXOps::DELETE, Mail::MXOps::SET_MODE})
            Orvane::Wrapd::register_handler({"Orvane", Mail::MX_HELPER, op, Orvane::AdminBin::FETCH_ACTION},
                                            [record](const Orvane::Wrapd::Request& r) {
                                                record(r);
                                                return Orvane::Wrapd::Reply::ok(json::object());
                                            });
        for (const char* op : {Mail::MXOps::SET_REDIRECTS, Mail::MXOps::UNSET_REDIRECTS})
            Orvane::Wrapd::register_handler({"Orvane", Mail::MX_HELPER, op, "call"},
                                            [record](const Orvane::Wrapd::Request& r) {
                                                record(r);
                                                return Orvane::Wrapd::Reply::values({json::object()});
                                            });
        wrapd.start();
    }
    // An empty string means that no request got as far as the helper.
    std::string recorded() { return m.read(calls); }
    std::string calls;
};

TEST(MXTable, EachFunctionIsRegisteredWithItsRequirements) {
    Mail::register_all();
    struct Case {
        const char* function;
        const char* feature;  // "" for none
        const char* role;
        bool demo;
    };
    // Listing is the one call open to demo accounts and free of a feature. The redirect calls need
    // the mail role and the mail account feature instead of the DNS ones.
    for (const Case& c : {Case{"list_mxs", "", Mail::ROLE_DNS, true}, Case{"add_mx", Mail::FEATURE_MX, Mail::ROLE_DNS, false},
                          Case{"change_mx", Mail::FEATURE_MX, Mail::ROLE_DNS, false},
                          Case{"delete_mx", Mail::FEATURE_MX, Mail::ROLE_DNS, false},
                          Case{"set_always_accept", Mail::FEATURE_MX, Mail::ROLE_DNS, false},
                          Case{"set_manual_mx_redirects", Mail::FEATURE_POPACCTS, Mail::ROLE_MAIL, false},
                          Case{"unset_manual_mx_redirects", Mail::FEATURE_POPACCTS, Mail::ROLE_MAIL, false}}) {
        EXPECT_NE(Mail::find_function(c.function), nullptr) << c.function;
        // An assertion that ends the test, since at() on the next line would throw for a missing
        // function.
        ASSERT_EQ(Mail::API().count(c.function), 1u) << c.function;
        const Mail::Requirements& r = Mail::API().at(c.function);
        // Also fatal, because needs_role is dereferenced right after it.
        ASSERT_TRUE(r.needs_role) << c.function;
        // Compares the whole list, so an additional role would fail as well.
        EXPECT_EQ(r.needs_role->names, std::vector<std::string>{c.role}) << c.function;
        // A missing feature requirement counts as "", the table's mark for none.
        EXPECT_EQ(r.needs_feature ? r.needs_feature->names.at(0) : "", c.feature) << c.function;
        EXPECT_EQ(r.allow_demo, c.demo) << c.function;
        // The DNS calls run where the zones are, not on a mail node.
        EXPECT_EQ(r.worker_node_type.has_value(), std::string(c.role) == Mail::ROLE_MAIL) << c.function;
    }
}

TEST_F(MXRecorded, BadArgumentsAndForeignDomainsAreRefusedBeforeTheHelper) {
    struct Case {
        const char* function;
        json args;
        const char* in_error;  // a piece of the error text
    };
    // The cases sit at the edges of each rule. 65536 is one above the 16-bit priority range, and
    // "1e3" must be taken neither as 1 nor as 1000. One trailing dot is allowed elsewhere, two are
    // not. "localhost" has only one label, and the exchanger with a newline would put a second
    // record into the zone file.
    const Case cases[] = {
        {"add_mx", {{"domain", "two.example"}, {"exchanger", "192.0.2.1"}}, "IP address"},
        {"add_mx", {{"domain", "two.example"}, {"exchanger", "mx..far.example"}}, "host name"},
        {"add_mx", {{"domain", "two.example"}, {"exchanger", "-mx.far.example"}}, "host name"},
        {"add_mx", {{"domain", "two.example"}, {"exchanger", "mx far.example"}}, "host name"},
        {"add_mx", {{"domain", "two.example"}, {"exchanger", "mx.far.example.."}}, "host name"},
        {"add_mx", {{"domain", "two.example"}, {"exchanger", "localhost"}}, "host name"},
        {"add_mx", {{"domain", "two.example"}, {"exchanger", "mx.far.example\n@ IN NS evil.example."}}, "host name"},
        {"add_mx", {{"domain", "two.example"}, {"exchanger", "mx.far.example"}, {"priority", "65536"}}, "0 to 65535"},
        {"add_mx", {{"domain", "two.example"}, {"exchanger", "mx.far.example"}, {"priority", -1}}, "0 to 65535"},
        {"add_mx", {{"domain", "two.example"}, {"exchanger", "mx.far.example"}, {"priority", "1e3"}}, "0 to 65535"},
        {"add_mx", {{"domain", "two.example"}}, "exchanger"},
        {"add_mx", {{"exchanger", "mx.far.example"}}, "domain"},
        {"add_mx", {{"domain", "carol.example"}, {"exchanger", "mx.far.example"}}, "does not belong"},
        {"change_mx", {{"domain", "two.example"}, {"exchanger", "mx3.far.example"}}, "oldexchanger"},
        {"change_mx", {{"domain", "two.example"}, {"exchanger", "mx3.far.example"}, {"oldexchanger", "192.0.2.1"}},
         "IP address"},
        {"change_mx",
         {{"domain", "two.example"}, {"exchanger", "mx3.far.example"}, {"oldexchanger", "mx.far.example"},
          {"oldpriority", "70000"}},
         "0 to 65535"},
        {"change_mx",
         {{"domain", "carol.example"}, {"exchanger", "mx3.far.example"}, {"oldexchanger", "mx.carol.example"}},
         "does not belong"},
        {"delete_mx", {{"domain", "two.example"}, {"exchanger", "10.0.0.1"}}, "IP address"},
        {"delete_mx", {{"domain", "carol.example"}, {"exchanger", "mx.carol.example"}}, "does not belong"},
        {"list_mxs", {{"domain", "carol.example"}}, "does not belong"},
        // Both arguments are refused even when one of them is 0.
        {"set_always_accept", {{"domain", "two.example"}, {"mxcheck", "local"}, {"alwaysaccept", 0}}, "not both"},
        {"set_always_accept", {{"domain", "two.example"}, {"mxcheck", 0}, {"alwaysaccept", 1}}, "not both"},
        {"set_always_accept", {{"domain", "two.example"}, {"mxcheck", "sometimes"}}, "auto, local, secondary"},
        {"set_always_accept", {{"domain", "carol.example"}, {"mxcheck", "local"}}, "does not belong"},
    };
    for (const auto& c : cases) {
        const json r = m.call(c.function, c.args);
        EXPECT_EQ(r["status"], 0) << c.function << " " << c.args.dump();
        // The piece of text ties each refusal to its own rule; status 0 alone would also be met by
        // a refusal for some other reason.
        EXPECT_NE(error_of(r).find(c.in_error), std::string::npos)
            << c.function << " " << c.args.dump() << ": " << r.dump();
    }
    // The log covers all the cases at once: a single request passed on by any of them would show
    // here.
    EXPECT_EQ(recorded(), "");
    EXPECT_EQ(read(zone_file("carol.example")), CAROL_ZONE);
    EXPECT_EQ(read(zone_file("two.example")), TWO_ZONE);
}

TEST_F(MXRecorded, AddSendsTheDomainsCurrentModeWhenAlwaysacceptIsMissing) {
    // The file holds one "domain: mode" line per domain; three.example has none.
    m.fx().write(std::string(Orvane::Email::MX::ROUTING_MODES_FILE), "two.example: secondary\n");
    // Neither priority nor alwaysaccept is given: the request should carry priority 0 and the mode
    // from the file. The exchanger travels as typed, with its capitals and trailing dot.
    ASSERT_EQ(m.call("add_mx", {{"domain", "two.example"}, {"exchanger", "MX2.far.example."}})["status"], 1);
    ASSERT_EQ(m.call("add_mx", {{"domain", "three.example"}, {"exchanger", "mx2.far.example"}, {"priority", "5"},
                                {"alwaysaccept", "local"}})["status"],
              1);
    // The keys appear in alphabetical order because json::object sorts them, which makes the text
    // comparable. The priority given as "5" arrives as the number 5.
    EXPECT_EQ(recorded(),
              "ADDMX {\"alwaysaccept\":\"secondary\",\"domain\":\"two.example\",\"exchanger\":\"MX2.far.example.\","
              "\"priority\":0}\n"
              "ADDMX {\"alwaysaccept\":\"local\",\"domain\":\"three.example\",\"exchanger\":\"mx2.far.example\","
              "\"priority\":5}\n");
}

TEST_F(MX, ListingNumbersEachDomainsEntriesAndGivesItsRoutingFacts) {
    const json r = m.call("list_mxs", json::object());
    ASSERT_EQ(r["status"], 1) << r.dump();
    const json& d = r["data"];
    // Fatal, since the lines below index all three entries. carol.example must not be among them,
    // and the domains come in alphabetical order, not in the order the zones were written.
    ASSERT_EQ(d.size(), 3u) << d.dump();
    EXPECT_EQ(d[0]["domain"], "bob.example");
    EXPECT_EQ(d[1]["domain"], "three.example");
    EXPECT_EQ(d[2]["domain"], "two.example");

    const json& bob = d[0];
    EXPECT_EQ(bob["status"], 1);
    // The domain's main exchanger is the one with the lowest priority, here "mail" at 0, completed
    // with the zone's name and without a trailing dot.
    EXPECT_EQ(bob["mx"], "mail.bob.example");
    std::vector<std::tuple<std::string, int, int, std::string>> entries;
    for (const auto& e : bob["entries"])
        entries.emplace_back(e["mx"], e["priority"], e["entrycount"], e["row"]);
    // The count starts at 1 and the row follows its parity: 1 is odd, 2 even, 3 odd. The last
    // record has its owner written out as "bob.example." and must still be counted with the "@"
    // ones.
    EXPECT_EQ(entries, (std::vector<std::tuple<std::string, int, int, std::string>>{
                           {"mail.bob.example", 0, 1, "odd"},
                           {"mx.far.example", 10, 2, "even"},
                           {"mx2.far.example", 20, 3, "odd"}}));
    // The lowest exchanger is this server; the far one takes two.example.
    EXPECT_EQ(bob["detected"], "local");
    EXPECT_EQ(bob["local"], 1);
    // No mode is recorded, so the setting stays auto and the flags local, remote and alwaysaccept
    // follow what was detected from the entries.
    EXPECT_EQ(bob["mxcheck"], "auto");
    EXPECT_EQ(bob["alwaysaccept"], 1);
    EXPECT_EQ(d[2]["detected"], "remote");
    EXPECT_EQ(d[2]["remote"], 1);
    EXPECT_EQ(d[2]["local"], 0);

    // The implied exchanger of a zone without MX records has no line.
    ASSERT_EQ(d[1]["entries"].size(), 1u);
    EXPECT_EQ(d[1]["mx"], "three.example");
    // skip_unnumbered drops the implied exchanger only: three.example stays in the list with no
    // entries and a null mx, and bob's three written records remain.
    const json skipped = m.call("list_mxs", {{"skip_unnumbered", 1}});
    EXPECT_EQ(skipped["data"][1]["entries"], json::array());
    EXPECT_EQ(skipped["data"][1]["mx"], nullptr);
    EXPECT_EQ(skipped["data"][0]["entries"].size(), 3u);

    // The domain argument is matched without regard to case or a trailing dot.
    const json one = m.call("list_mxs", {{"domain", "Two.Example."}});
    ASSERT_EQ(one["data"].size(), 1u) << one.dump();
    EXPECT_EQ(one["data"][0]["domain"], "two.example");
    EXPECT_EQ(one["data"][0]["entries"][0]["entrycount"], 1);
}

TEST_F(MX, EveryChangeLeavesAZoneTheDnsServerLoadsWithExactlyTheEntriesAsked) {
    struct Step {
        const char* function;
        json args;
        std::set<std::string> expected;  // two.example's MX records after the step
    };
    // The steps build on one another, so their order matters: 10 gains 20, 20 becomes 30 under a
    // new name, 10 is removed, and an entry without a priority is added at 0. Names given in mixed
    // case end up in lower case.
    const Step steps[] = {
        {"add_mx", {{"domain", "two.example"}, {"exchanger", "Backup.Far.Example."}, {"priority", 20}},
         mx_set({"10 mx.far.example.", "20 backup.far.example."})},
        {"change_mx",
         {{"domain", "two.example"}, {"exchanger", "mx3.far.example"}, {"priority", "30"},
          {"oldexchanger", "backup.far.example"}, {"oldpriority", "20"}},
         mx_set({"10 mx.far.example.", "30 mx3.far.example."})},
        {"delete_mx", {{"domain", "two.example"}, {"exchanger", "mx.far.example"}, {"priority", 10}},
         mx_set({"30 mx3.far.example."})},
        {"add_mx", {{"domain", "two.example"}, {"exchanger", "mx4.far.example"}}, mx_set({"0 mx4.far.example.", "30 mx3.far.example."})},
    };
    // The serial in the SOA line the zone starts with.
    std::uint32_t last_serial = 2024010101;
    for (const auto& s : steps) {
        const json r = m.call(s.function, s.args);
        ASSERT_EQ(r["status"], 1) << s.function << " " << r.dump();
        const ServerView v = view("two.example");
        // Fatal, because the records of a refused zone mean nothing and the next step would start
        // from a broken file.
        ASSERT_TRUE(v.accepted) << s.function << "\n" << v.report << read(zone_file("two.example"));
        EXPECT_EQ(v.mx, s.expected) << s.function << "\n" << read(zone_file("two.example"));
        const auto serial = r["data"]["serial"].get<std::uint32_t>();
        // The serial must rise with every change, as secondary DNS servers fetch a zone again only
        // when its serial is higher than theirs.
        EXPECT_GT(serial, last_serial) << s.function;
        last_serial = serial;
    }

    // Removing the MX line the TXT record takes its owner from keeps the TXT
    // record at the apex.
    ASSERT_EQ(m.call("delete_mx", {{"domain", "bob.example"}, {"exchanger", "mx.far.example"}, {"priority", 10}})["status"],
              1);
    const ServerView bob = view("bob.example");
    ASSERT_TRUE(bob.accepted) << bob.report;
    EXPECT_EQ(bob.mx, mx_set({"0 mail.bob.example.", "20 mx2.far.example."}));
    // The whole record is looked up, owner included; its 300 comes from the zone's $TTL line.
    EXPECT_EQ(bob.records.count("bob.example. 300 IN TXT \"v=spf1 mx -all\""), 1u) << bob.report;
}

TEST_F(MX, TheHelpersRefusalsLeaveTheZoneAsItWas) {
    struct Case {
        const char* function;
        json args;
    };
    // An entry is identified by name and priority together: the name matches without regard to
    // case, so MX.far.example at 10 is a duplicate, while deleting at 11 finds nothing because the
    // record has 10. The last case is refused for its mode, and its otherwise valid entry must not
    // be left in the zone.
    const Case cases[] = {
        {"add_mx", {{"domain", "two.example"}, {"exchanger", "MX.far.example"}, {"priority", 10}}},  // already there
        {"change_mx", {{"domain", "two.example"}, {"exchanger", "mx3.far.example"}, {"oldexchanger", "mx.far.example"}}},
        {"delete_mx", {{"domain", "two.example"}, {"exchanger", "mx.far.example"}, {"priority", 11}}},
        // An exchanger in the zone without an address: the DNS server would
        // not load the zone.
        {"add_mx", {{"domain", "two.example"}, {"exchanger", "nomail.two.example"}}},
        {"add_mx", {{"domain", "two.example"}, {"exchanger", "mx3.far.example"}, {"alwaysaccept", "sometimes"}}},
    };
    for (const auto& c : cases) {
        const json r = m.call(c.function, c.args);
        EXPECT_EQ(r["status"], 0) << c.function << " " << c.args.dump();
        EXPECT_FALSE(error_of(r).empty()) << r.dump();
        // Checked after each case, which also guarantees that the next one starts from the same
        // zone.
        EXPECT_EQ(read(zone_file("two.example")), TWO_ZONE) << c.function << " " << c.args.dump();
    }
    // A domain without a zone file.
    ::unlink(m.fx().path(zone_file("three.example")).c_str());
    // The domain is still bob's, so the call passes the ownership check and fails for want of a
    // zone.
    EXPECT_NE(error_of(m.call("add_mx", {{"domain", "three.example"}, {"exchanger", "mx.far.example"}})).find("no DNS zone"),
              std::string::npos);
}

TEST_F(MX, TheHelperChecksTheCallersDomainOnArrival) {
    // bob asks the helper directly, past the API's own checks.
    ASSERT_TRUE(m.as_bob([] {
        namespace AB = Orvane::AdminBin;
        const auto add = AB::fetch_adminbin_nocache_with_status(
            Mail::MX_HELPER, {}, Mail::MXOps::ADD, AB::Format::Data,
            {json{{"domain", "carol.example"}, {"exchanger", "mx.far.example"}, {"priority", 0}}});
        // bob's own domain with an IP address as exchanger: the helper has to repeat the argument
        // check too, not only the ownership check.
        const auto bad = AB::fetch_adminbin_nocache_with_status(
            Mail::MX_HELPER, {}, Mail::MXOps::ADD, AB::Format::Data,
            {json{{"domain", "two.example"}, {"exchanger", "192.0.2.1"}, {"priority", 0}}});
        const auto mode = AB::fetch_adminbin_nocache_with_status(Mail::MX_HELPER, {}, Mail::MXOps::SET_MODE,
                                                                 AB::Format::Data,
                                                                 {json{{"domain", "carol.example"}, {"mode", "local"}}});
        // Unlike the changes, a listing of a foreign domain gives an empty object, so nothing of
        // carol's zone is shown.
        const json list = AB::adminfetchnocache(Mail::MX_HELPER, {}, Mail::MXOps::LIST, AB::Format::Data,
                                                {std::string("carol.example")});
        // The lambda reduces all four answers to one bool, which is what the assertion outside
        // sees.
        return add.status == 0 && add.statusmsg.find("does not belong") != std::string::npos && bad.status == 0 &&
               mode.status == 0 && list == json::object();
    }));
    EXPECT_EQ(read(zone_file("carol.example")), CAROL_ZONE);
    EXPECT_EQ(read(zone_file("two.example")), TWO_ZONE);
    // The refused mode change must not have left a line for carol.example.
    EXPECT_EQ(read(std::string(Orvane::Email::MX::ROUTING_MODES_FILE)), "");
    EXPECT_EQ(m.call("set_manual_mx_redirects", {{"domain", "carol.example"}, {"redirect", "mx.far.example"}})["status"],
              0);
    EXPECT_EQ(read(std::string(Orvane::Email::MX::MANUAL_MX_FILE)), "");
}

TEST_F(MX, RoutingModesAreRecordedAndReadBack) {
    // mkdir's mode can be narrowed by the umask, so the chmod after it makes sure the directory
    // really starts at 0711, the value checked below.
    m.fx().mkdir("/var/orvane", 0711);
    ::chmod(m.fx().path("/var/orvane").c_str(), 0711);
    // The older form "backup" is kept as "secondary"; the account setting
    // follows the helper's answer.
    ASSERT_TRUE(m.as_bob([] {
        // Run as bob within the lambda, so that the setting can be read from OVDATA right after
        // the call that changes it.
        const Orvane::Result r = Mail::run("set_always_accept", {{"domain", "two.example"}, {"mxcheck", "backup"}});
        return r.status() && r.data()["mxcheck"] == "secondary" &&
               Orvane::OVDATA[std::string(Mail::MXCHECK_SETTING_PREFIX) + "two.example"] == "secondary";
    }));
    // mxcheck 0 alone falls back to alwaysaccept's default: auto.
    ASSERT_EQ(m.call("set_always_accept", {{"domain", "three.example"}, {"alwaysaccept", 1}})["status"], 1);
    ASSERT_EQ(m.call("set_always_accept", {{"domain", "bob.example"}, {"mxcheck", "0"}})["status"], 1);
    // The file is sorted by domain, although the calls came in the order two, three, bob.
    EXPECT_EQ(read(std::string(Orvane::Email::MX::ROUTING_MODES_FILE)),
              "bob.example: auto\nthree.example: local\ntwo.example: secondary\n");
    struct stat st {};
    ASSERT_EQ(::stat(m.fx().path("/var/orvane").c_str(), &st), 0);
    // The mask drops the file type bits but keeps setuid, setgid and sticky, so a change to any of
    // those would be noticed as well.
    EXPECT_EQ(st.st_mode & 07777, 0711u) << "the panel's directory keeps its mode";
    // The three lookups show the sources in turn: two.example is found in the modes file with no
    // settings passed, four.example only in the settings under its MXCHECK- key, and five.example
    // in neither, which gives auto.
    EXPECT_EQ(Orvane::Email::MX::get_mxcheck_configuration("two.example", "bob", json::object()), "secondary");
    EXPECT_EQ(Orvane::Email::MX::get_mxcheck_configuration("four.example", "bob", {{"MXCHECK-four.example", "remote"}}),
              "remote");
    EXPECT_EQ(Orvane::Email::MX::get_mxcheck_configuration("five.example", "bob", json::object()), "auto");

    // A mode overrides what the entries suggest: two.example's exchanger is
    // far, yet the domain is secondary.
    const json two = m.call("list_mxs", {{"domain", "two.example"}})["data"][0];
    // The detected value still reports what the entries say; only mxcheck and the flags follow the
    // recorded mode.
    EXPECT_EQ(two["detected"], "remote");
    EXPECT_EQ(two["mxcheck"], "secondary");
    EXPECT_EQ(two["secondary"], 1);
    EXPECT_EQ(two["remote"], 0);
    // add_mx with alwaysaccept sets the mode as it adds.
    ASSERT_EQ(m.call("add_mx", {{"domain", "two.example"}, {"exchanger", "mx3.far.example"}, {"alwaysaccept", "1"}})["status"],
              1);
    // alwaysaccept "1" means local and replaces the secondary recorded earlier.
    EXPECT_EQ(m.call("list_mxs", {{"domain", "two.example"}})["data"][0]["mxcheck"], "local");
}

TEST_F(MX, ManualRedirectsGoToTheMapFile) {
    // Several pairs go in one call: a suffix such as -1 ties a redirect to its domain.
    const json set = m.call("set_manual_mx_redirects", {{"domain", "two.example"}, {"redirect", "MX.Far.Example."},
                                                         {"domain-1", "three.example"}, {"redirect-1", "mx2.far.example"}});
    ASSERT_EQ(set["status"], 1) << set.dump();
    // The reply maps each domain to the redirect as stored, in lower case and without the trailing
    // dot.
    EXPECT_EQ(set["data"], (json{{"three.example", "mx2.far.example"}, {"two.example", "mx.far.example"}}));
    const json unset = m.call("unset_manual_mx_redirects", {{"domain", "two.example"}, {"domain-1", "bob.example"}});
    ASSERT_EQ(unset["status"], 1) << unset.dump();
    // Unsetting returns the redirect that was removed, or null for a domain that had none, such as
    // bob.example; the latter is not an error.
    EXPECT_EQ(unset["data"], (json{{"bob.example", nullptr}, {"two.example", "mx.far.example"}}));
    EXPECT_EQ(read(std::string(Orvane::Email::MX::MANUAL_MX_FILE)), "three.example: mx2.far.example\n");
    EXPECT_EQ(m.call("set_manual_mx_redirects", {{"domain", "two.example"}, {"redirect", "192.0.2.1"}})["status"], 0);
    EXPECT_EQ(m.call("set_manual_mx_redirects", {{"domain", "two.example"}})["status"], 0);
    // Neither the IP address nor the missing redirect may add two.example again or disturb the
    // entry that is left.
    EXPECT_EQ(read(std::string(Orvane::Email::MX::MANUAL_MX_FILE)), "three.example: mx2.far.example\n");
}

}  // namespace
