/*
 * Tests browsing mail folders, tracing deliveries and filters, listing filter backups and asking
 * for an index rescan. Most tests lay out files through MailFixture and call the API in a child
 * running as bob, then check the returned JSON. The delivery tests also start a wrapd fixture,
 * whose handlers must be registered first. The filter trace tests differ: they call the API inside
 * the test process, so they install the account hook and the current user themselves and put them
 * back afterwards.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Orvane/API/Email.hpp"
#include "Orvane/Orvane.hpp"
#include "platform/Orvane/Email/Filter/Trace.hpp"
#include "platform/Orvane/Wrapd/MailTraceHandlers.hpp"
#include "tests/Orvane/API/MailFixture.hpp"
#include "tests/support/BuiltProgram.hpp"
#include "tests/support/WrapdFixture.hpp"

namespace {

using orvane_test::MailFixture;
using json = nlohmann::json;

// Keeps the order of the records, so comparing the result with a list checks the sorting as well
// as the content.
std::vector<std::string> names_of(const json& r) {
    std::vector<std::string> out;
    for (const auto& rec : r["data"]) out.push_back(rec["file"].get<std::string>());
    return out;
}

// info@two.example with .Sent, .archive, the maildir's own directories and a
// link to a folder.
void lay_out_mailbox(MailFixture& m) {
    m.add_account("info", "two.example", "*");
    const std::string box = std::string(MailFixture::HOME) + "/mail/two.example/info";
    // The two dotted names are the folders to be listed; the other four are there to be left out.
    // Each is handed to bob, who does the listing.
    for (const char* d : {"/.Sent", "/.archive", "/cur", "/new", "/tmp", "/INBOX"}) {
        m.fx().mkdir(box + d);
        ::chown(m.fx().path(box + d).c_str(), MailFixture::UID, MailFixture::UID);
    }
    // The link points at a real folder, so a listing that followed links would show an extra
    // "Linked" entry.
    ASSERT_EQ(::symlink(m.fx().path(box + "/.Sent").c_str(), m.fx().path(box + "/.Linked").c_str()), 0);
}

TEST(MailBrowse, ListsFoldersByNameIgnoringCaseAndSkipsServerDirsAndLinks) {
    MailFixture m;
    lay_out_mailbox(m);
    auto r = m.call("browse_mailbox", {{"account", "info@two.example"}, {"dir", ""}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    // This order proves that case is ignored: by byte value "Sent" would come first, as S (83) is
    // below a (97).
    EXPECT_EQ(names_of(r), (std::vector<std::string>{"archive", "Sent"}));
    for (const auto& rec : r["data"]) {
        EXPECT_EQ(rec["ismailbox"], 1);
        EXPECT_EQ(rec["depth"], 1);
        EXPECT_EQ(rec["type"], "dir");
    }
    // The whole account: the domain, then its mail account, then its folders.
    auto top = m.call("browse_mailbox", {{"dir", ""}});
    // Although bob owns three domains, the list has just the one with a mail directory, which
    // add_account made.
    ASSERT_EQ(top["status"], 1) << top.dump();
    EXPECT_EQ(names_of(top), (std::vector<std::string>{"two.example"}));
    auto dom = m.call("browse_mailbox", {{"dir", "two.example"}});
    EXPECT_EQ(names_of(dom), (std::vector<std::string>{"info"}));
    auto box = m.call("browse_mailbox", {{"dir", "two.example/info"}});
    EXPECT_EQ(names_of(box), (std::vector<std::string>{"archive", "Sent"}));
    EXPECT_EQ(box["data"][0]["relpath"], "two.example/info/.archive");
    // Depth counts from the directory the browse is based on. two.example/info/.archive has three
    // parts below the mail base, while the same folder had depth 1 above, where the account's own
    // mailbox was the base.
    EXPECT_EQ(box["data"][0]["depth"], 3);
    // This special directory value gives null data rather than an empty list.
    EXPECT_EQ(m.call("browse_mailbox", {{"dir", Orvane::API::Email::BROWSE_NOTHING}})["data"], nullptr);
}

TEST(MailBrowse, RefusesFoldersOutsideTheMailBaseAndUnknownAccounts) {
    MailFixture m;
    lay_out_mailbox(m);
    const std::string base = m.fx().path(std::string(MailFixture::HOME) + "/mail");
    // The target holds a dotted folder, so following the link would find something to list instead
    // of failing by chance.
    m.fx().mkdir("/outside/.Secret");
    ASSERT_EQ(::symlink(m.fx().path("/outside").c_str(), (base + "/escape").c_str()), 0);
    // The first four leave the mail base by a relative path, an absolute path or a link, or name
    // nothing at all. The last four are accounts with a path in the login, without a login,
    // without a mailbox, and on a domain that bob does not have.
    const std::vector<json> refused = {
        {{"dir", "../../"}},
        {{"dir", "/etc"}},
        {{"dir", "escape"}},
        {{"dir", "nowhere"}},
        {{"account", "../x@two.example"}, {"dir", ""}},
        {{"account", "two.example"}, {"dir", ""}},
        {{"account", "ghost@two.example"}, {"dir", ""}},
        {{"account", "info@elsewhere.example"}, {"dir", ""}},
    };
    for (const auto& args : refused) {
        auto r = m.call("browse_mailbox", args);
        EXPECT_EQ(r["status"], 0) << args.dump() << " " << r.dump();
    }
    struct stat st {};
    EXPECT_NE(::lstat(m.fx().path(std::string(MailFixture::HOME) + "/mail/x@two.example").c_str(), &st), 0);
    EXPECT_NE(::lstat(m.fx().path(std::string(MailFixture::HOME) + "/mail/two.example/x").c_str(), &st), 0);
}

TEST(MailBrowse, MdboxLayoutListsMailboxesAndDomains) {
    MailFixture m;
    m.add_account("info", "two.example", "*");
    const std::string mail = std::string(MailFixture::HOME) + "/mail";
    for (const char* d : {"/storage", "/mailboxes/Sent", "/mailboxes/Archive", "/two.example/info/mailboxes/Drafts"})
        m.fx().mkdir(mail + d);
    auto top = m.call("browse_mailbox", {{"dir", ""}});
    ASSERT_EQ(top["status"], 1) << top.dump();
    // The mailboxes come first, sorted by name, then the domain. The storage and mailboxes
    // directories don't appear as entries themselves.
    EXPECT_EQ(names_of(top), (std::vector<std::string>{"Archive", "Sent", "two.example"}));
    EXPECT_EQ(top["data"][0]["ismailbox"], 1);
    // The domain is listed so that it can be opened, but it is not a mailbox, unlike the two
    // entries before it.
    EXPECT_EQ(top["data"][2]["ismailbox"], 0);
    auto sub = m.call("browse_mailbox", {{"dir", "two.example/info"}});
    ASSERT_EQ(sub["status"], 1) << sub.dump();
    EXPECT_EQ(names_of(sub), (std::vector<std::string>{"Drafts"}));
}

TEST(MailBrowse, SubaddressCharactersFollowTheLayout) {
    MailFixture m;
    const std::string maildir = std::string(MailFixture::HOME) + "/mail";
    const std::string mdbox = std::string(MailFixture::HOME) + "/mdbox";
    // The storage directory is the only difference between the two bases, so it alone decides
    // which set of rules applies.
    m.fx().mkdir(mdbox + "/storage");
    struct Case {
        const char* subaddress;
        int maildir, mdbox;
    };
    // Just "a..b" tells the layouts apart: it is accepted for maildir, where the check gives 1,
    // and refused for mdbox, where it gives 0.
    for (const Case& c : {Case{"lists", 1, 1}, Case{"lists.work", 1, 1}, Case{"a..b", 1, 0}, Case{"x+y", 0, 0},
                          Case{"x@y", 0, 0}, Case{".hidden", 0, 0}, Case{"a b", 0, 0}}) {
        EXPECT_EQ(Orvane::API::Email::_is_dest_subaddress_valid(c.subaddress, maildir), c.maildir) << c.subaddress;
        EXPECT_EQ(Orvane::API::Email::_is_dest_subaddress_valid(c.subaddress, mdbox), c.mdbox) << c.subaddress;
    }
}

TEST(MailBrowse, TraceFileOfAMailAccountIsItsOwnFilter) {
    MailFixture m;
    m.add_account("info", "two.example", "*");
    // The comparison is made inside the child, because a bool is all that comes back from as_bob.
    EXPECT_TRUE(m.as_bob([] {
        return Orvane::API::Email::_trace_filter_file("info@two.example") ==
               std::string(MailFixture::HOME) + "/mail/two.example/info/filter";
    }));
    // The exception is caught in the child and turned into false; reaching the final return would
    // mean that the unknown account was accepted.
    EXPECT_FALSE(m.as_bob([] {
        try {
            Orvane::API::Email::_trace_filter_file("ghost@two.example");
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }));
}

TEST(MailBrowse, FilterBackupsListDomainsWithAFilterFile) {
    MailFixture m;
    m.fx().write("/var/orvane/vfilters/two.example", "# Exim filter\n");
    // This domain has a filter file but is not one of bob's, so it must be missing from the list.
    // His other two domains are missing because they have no file.
    m.fx().write("/var/orvane/vfilters/other.example", "# Exim filter\n");
    auto r = m.call("list_filters_backups", json::object());
    ASSERT_EQ(r["status"], 1) << r.dump();
    EXPECT_EQ(r["data"], json::parse(R"([{"domain":"two.example"}])"));
}

// Gives the tests an alias file with a branching alias, a loop, a long chain and a catch-all, plus
// a second account whose aliases must stay hidden. Each test gets a fresh tree and a fresh wrapd.
class MailDeliveryTrace : public ::testing::Test {
protected:
    void SetUp() override {
        m.add_account("info", "two.example", "*");
        orvane_test::AccountsFixture::User carol = orvane_test::AccountsFixture::User::named("carol", 5002, "carol.example");
        m.fx().add_user(carol);
        // The alias really exists, so the tests below can tell "not shown to bob" from "not
        // there".
        m.fx().write("/etc/valiases/carol.example", "secret@carol.example: hidden@carol.example\n");
        // Makes l0 -> l1 up to l11 -> l12, which is longer than the depth limit. The trace
        // therefore has to stop because of the limit and not because the aliases run out.
        std::string chain;
        for (int i = 0; i < 12; ++i)
            chain += "l" + std::to_string(i) + "@two.example: l" + std::to_string(i + 1) + "@two.example\n";
        m.fx().write("/etc/valiases/two.example",
                     "sales@two.example: info@two.example, someone@remote.example, \"|/bin/prog\"\n"
                     "a@two.example: b@two.example\n"
                     "b@two.example: a@two.example\n"
                     "leak@two.example: secret@carol.example\n" +
                         chain + "*: info@two.example\n");
        // Handlers are registered before start, so that they are in place when the first request
        // arrives.
        Orvane::Wrapd::MailTraceHandlers::register_handlers();
        wrapd.start();
    }
    json route(const std::string& recipient) {
        auto r = m.call("trace_delivery", {{"recipient", recipient}});
        EXPECT_EQ(r["status"], 1) << recipient << " " << r.dump();
        return r["data"];
    }
    // Members are destroyed in reverse order, so wrapd goes before the fixture that holds the
    // files.
    MailFixture m;
    orvane_test::WrapdFixture wrapd;
};

TEST_F(MailDeliveryTrace, FollowsAliasesToMailboxesAndStopsAtLoopsDepthAndOtherAccounts) {
    EXPECT_EQ(route("info@two.example")["type"], "local");
    const json sales = route("sales@two.example");
    ASSERT_EQ(sales["type"], "forward") << sales.dump();
    // One alias line with three targets gives three destinations in the order written, each with a
    // type of its own.
    ASSERT_EQ(sales["destinations"].size(), 3u);
    EXPECT_EQ(sales["destinations"][0]["type"], "local");
    EXPECT_EQ(sales["destinations"][1]["type"], "remote");
    EXPECT_EQ(sales["destinations"][2]["type"], "pipe");
    // The path is a -> b -> a: the second visit to a is marked as a loop instead of being followed
    // again.
    EXPECT_EQ(route("a@two.example")["destinations"][0]["destinations"][0]["type"], "loop");
    // Another account's domain is only "remote": its aliases stay unseen.
    const json leak = route("leak@two.example");
    EXPECT_EQ(leak["destinations"][0]["type"], "remote");
    // Searches the whole answer, so the name may not slip out in an error text or a nested field
    // either.
    EXPECT_EQ(leak.dump().find("hidden"), std::string::npos);
    // Ten levels of aliases are followed, the eleventh is not.
    json n = route("l0@two.example");
    int levels = 0;
    while (n["type"] == "forward") {
        n = n["destinations"][0];
        ++levels;
    }
    // The loop counts forward nodes, and l0 itself is one of them, hence the + 1.
    EXPECT_EQ(levels, Orvane::Wrapd::MailTraceHandlers::MAX_DEPTH + 1);
    EXPECT_EQ(n["type"], "too_deep");
    const json unknown = route("ghost@two.example");
    // ghost has neither an alias nor a mailbox, so the "*" line applies and leads to info's local
    // mailbox.
    EXPECT_EQ(unknown["type"], "default");
    EXPECT_EQ(unknown["destinations"][0]["type"], "local");

    for (const std::string bad : {"", "not an address", "info@localhost"})
        EXPECT_EQ(m.call("trace_delivery", {{"recipient", bad}})["status"], 0) << bad;
}

TEST_F(MailDeliveryTrace, RescanTakesTheAccountOrOneOfItsMailAccounts) {
    EXPECT_EQ(m.call("fts_rescan_mailbox", {{"account", "info@two.example"}})["data"], 1);
    EXPECT_EQ(m.call("fts_rescan_mailbox", json::object())["data"], 1);
    // A path in the login, a bare domain, another account's address and another account's name are
    // all refused.
    for (const std::string bad : {"../x@two.example", "two.example", "secret@carol.example", "carol"})
        EXPECT_EQ(m.call("fts_rescan_mailbox", {{"account", bad}})["status"], 0) << bad;
    // The handlers write their calls to this log. It shows what was really asked for: the address
    // in the first call and bob's own name when no account was given.
    const std::string log = m.read(m.fx().path(Orvane::Wrapd::MailTraceHandlers::CALL_LOG));
    EXPECT_NE(log.find("\"account\":\"info@two.example\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"account\":\"bob\""), std::string::npos) << log;
    // Refused requests must not get as far as the log, so neither form of carol's name may be in
    // it.
    EXPECT_EQ(log.find("carol"), std::string::npos);
}

// The mail server refuses to test a filter for a uid the host does not know:
// the trace runs as root with the ids of a fixture account that has the
// host's nobody uid.
class MailTrace : public ::testing::Test {
protected:
    void SetUp() override {
        Orvane::Email::Filter::Trace::TRACE_PROGRAM = orvane_test::built_program("eximfiltertest");
        auto u = orvane_test::AccountsFixture::User::named("tracer", 65534, "tracer.example");
        m.fx().add_user(u);
        // The user and the hook are process-wide, and here no child keeps the changes apart. The
        // old user is saved so that TearDown can restore it for later tests.
        saved_user = Orvane::user;
        Orvane::user = "tracer";
        Orvane::API::Email::Account a;
        a.user = "tracer";
        a.homedir = "/home/tracer";
        a.ovdata = json{{"DNS", "tracer.example"}};
        a.domains = {"tracer.example"};
        Orvane::API::Email::Hooks h;
        // Captured by value, as the hook is used long after SetUp has ended.
        h.account = [a] { return a; };
        Orvane::API::Email::set_hooks(h);
    }
    void TearDown() override {
        Orvane::user = saved_user;
        Orvane::API::Email::reset_hooks();
    }
    MailFixture m;
    std::string saved_user;
};

TEST_F(MailTrace, WithoutAnAccountTracesTheMainDomainsFilterFile) {
    m.fx().write("/var/orvane/vfilters/tracer.example",
                 "# Exim filter\nif $header_subject contains \"invoice\" then\n  save /dev/null\nendif\n");
    // The subject "invoice 7" contains "invoice", so the condition holds and the trace must report
    // the save to /dev/null.
    auto r = Orvane::API::Email::run("trace_filter", {{"msg", "From: a@remote.example\nSubject: invoice 7\n\nhi\n"}});
    ASSERT_EQ(r.status(), 1) << (r.errors() ? json(*r.errors()).dump() : "");
    const std::string trace = r.data()["trace"].get<std::string>();
    EXPECT_NE(trace.find("Save message to: /dev/null"), std::string::npos) << trace;

    // The condition has no comparison and the block no endif, so the filter can't be parsed; that
    // has to come back as a failed call and not as a trace.
    m.fx().write("/var/orvane/vfilters/tracer.example", "# Exim filter\nif $h_subject then\n");
    auto bad = Orvane::API::Email::run("trace_filter", {{"msg", "Subject: x\n\nhi\n"}});
    EXPECT_EQ(bad.status(), 0);
}

TEST_F(MailTrace, NeverRunsTheFilterTestAsRoot) {
    // The same ${run} in a directory the account may write shows that the
    // trace runs the command; in one only root may write it creates nothing.
    m.fx().mkdir("/rootonly", 0755);
    m.fx().mkdir("/accountdir", 0755);
    // Both directories have mode 0755, so the owner alone decides whether the account can create
    // the marker.
    ASSERT_EQ(::chown(m.fx().path("/accountdir").c_str(), 65534, 65534), 0);
    struct Case {
        const char* dir;
        bool created;
    };
    for (const Case& c : {Case{"/accountdir", true}, Case{"/rootonly", false}}) {
        const std::string marker = m.fx().path(std::string(c.dir) + "/marker");
        m.fx().write("/var/orvane/vfilters/tracer.example", "# Exim filter\nif \"${run{/bin/touch " + marker +
                                                                "}{yes}{no}}\" is \"yes\" then\n  save /dev/null\nendif\n");
        auto r = Orvane::API::Email::run("trace_filter", {{"msg", "Subject: x\n\nhi\n"}});
        // The call succeeds in both cases: a touch that fails just makes ${run} choose "no". The
        // marker file, not the status, shows with whose rights the command ran.
        EXPECT_EQ(r.status(), 1) << c.dir << " " << (r.errors() ? json(*r.errors()).dump() : "");
        struct stat st {};
        EXPECT_EQ(::stat(marker.c_str(), &st) == 0, c.created) << c.dir;
    }
}

// Checks the table that describes the functions rather than calling them: each of these needs a
// role, and the rescan is the one that is closed to demo accounts.
TEST(MailBrowseTable, EveryFunctionHasAnEntry) {
    struct Case {
        const char* function;
        bool allow_demo;
    };
    for (const Case& c : {Case{"browse_mailbox", true}, Case{"trace_filter", true}, Case{"trace_delivery", true},
                          Case{"list_filters_backups", true}, Case{"fts_rescan_mailbox", false}}) {
        const auto it = Orvane::API::Email::API().find(c.function);
        // An ASSERT, because the lines below read through the iterator and must not run when it is
        // end().
        ASSERT_NE(it, Orvane::API::Email::API().end()) << c.function;
        EXPECT_TRUE(it->second.needs_role) << c.function;
        EXPECT_EQ(it->second.allow_demo, c.allow_demo) << c.function;
    }
}

}  // namespace
