/*
 * Drives the forwarder, default-address and domain-forwarder calls through MailFixture and checks
 * what they leave behind in the per-domain files, read back with exim_lookup or as raw text.
 * Forwarders prepares an account, an alias directory and one empty alias file per domain;
 * DomainForwarders builds on that and adds the directory of domain aliases. An accepted call is
 * checked by its reply and then by its file, while a refused one is checked by the absence of any
 * change. The routing hooks live outside the fixture object, so they are reset after each test.
 * Tests that need the helper register its handlers before starting it.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Orvane/API/Email.hpp"
#include "Orvane/API/Email/Routing.hpp"
#include "Orvane/AcctUtils/Files.hpp"
#include "Orvane/ConfigFiles.hpp"
#include "platform/Orvane/Email/Aliases.hpp"
#include "platform/Orvane/Wrapd/MailHandlers.hpp"
#include "tests/Orvane/API/MailFixture.hpp"
#include "tests/support/WrapdFixture.hpp"

namespace {

using orvane_test::MailFixture;
using orvane_test::exim_lookup;
using json = nlohmann::json;

// Turns a looked-up alias value into a set, so that expectations do not depend on the order in
// which destinations are stored. Repeated destinations collapse into one, so a duplicate in the
// file cannot be noticed through this function.
std::set<std::string> split_set(const std::string& s) {
    std::set<std::string> out;
    for (auto& d : Orvane::Email::Aliases::split_destinations(s)) out.insert(d);
    return out;
}

// Shared ground for the forwarder tests. Domain names go in and real paths come out: files are
// written through the fixture by their ordinary path, while chown, stat and exim_lookup need the
// location under the fixture's root, which valiases_dir() and file() supply.
class Forwarders : public ::testing::Test {
protected:
    // The alias directory and files must exist before the first call, and they are handed to
    // MailFixture::UID so that code running as the account can rewrite them.
    void SetUp() override {
        m.add_account("info", "two.example", "*");
        m.fx().mkdir(Orvane::AcctUtils::Files::VALIASES_DIR, 0755);
        // The result is stored just to satisfy the compiler; a chown that fails does not stop the
        // setup.
        [[maybe_unused]] int rc = ::chown(valiases_dir().c_str(), MailFixture::UID, MailFixture::UID);
        for (const char* d : {"bob.example", "two.example", "three.example"}) {
            m.fx().write(std::string(Orvane::AcctUtils::Files::VALIASES_DIR) + "/" + d, "", 0640);
            rc = ::chown(file(d).c_str(), MailFixture::UID, MailFixture::UID);
        }
        // The role is on.
        m.fx().write("/var/orvane/orvane.config", "", 0644);
    }
    // Hooks set by one test would otherwise stay in force for the next, and some of them refer to
    // local variables of the test that set them.
    void TearDown() override { Orvane::API::Email::reset_routing_hooks(); }
    std::string valiases_dir() { return m.fx().path(Orvane::AcctUtils::Files::VALIASES_DIR); }
    std::string file(const std::string& domain) { return valiases_dir() + "/" + domain; }
    json add(const json& args) { return m.call("add_forwarder", args); }
    json fwd(const std::string& email, const std::string& to) {
        return add({{"domain", "two.example"}, {"email", email}, {"fwdopt", "fwd"}, {"fwdemail", to}});
    }
    // Reads the alias file itself and not the API's listing, so a test sees what was really
    // stored.
    std::set<std::string> looked_up(const std::string& address) {
        return split_set(exim_lookup(file("two.example"), address));
    }
    MailFixture m;
};

// One address goes through four states: two destinations, :blackhole:, :fail: and one destination
// again. Each lookup expects the complete set, so anything left over from the previous state makes
// it fail.
TEST_F(Forwarders, ColonCommandsReplaceAndAreReplaced) {
    ASSERT_EQ(fwd("sales", "a@far.example, b@far.example")["status"], 1);
    EXPECT_EQ(looked_up("sales@two.example"), (std::set<std::string>{"a@far.example", "b@far.example"}));

    auto r = add({{"domain", "two.example"}, {"email", "sales"}, {"fwdopt", "blackhole"}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    EXPECT_EQ(looked_up("sales@two.example"), (std::set<std::string>{":blackhole:"}));

    r = add({{"domain", "two.example"}, {"email", "sales"}, {"fwdopt", "fail"}, {"failmsgs", "  gone away  "}});
    ASSERT_EQ(r["status"], 1);
    // The blanks around the message are trimmed: "  gone away  " becomes "gone away" behind the
    // ":fail: " prefix.
    EXPECT_EQ(r["data"][0]["forward"], ":fail: gone away");
    // The reply gives the bare command, but the alias file holds it inside double quotes. The
    // expected strings differ for that reason alone.
    EXPECT_EQ(looked_up("sales@two.example"), (std::set<std::string>{"\":fail: gone away\""}));

    ASSERT_EQ(fwd("sales", "c@far.example")["status"], 1);
    EXPECT_EQ(looked_up("sales@two.example"), (std::set<std::string>{"c@far.example"}));
}

// A list with one bad entry must store none of its entries, and a call that has nothing to add
// still succeeds.
TEST_F(Forwarders, DestinationListsAreAllOrNothing) {
    auto r = fwd("sales", "a@far.example,b@far.example");
    ASSERT_EQ(r["status"], 1);
    EXPECT_EQ(r["data"].size(), 2u);
    EXPECT_EQ(looked_up("sales@two.example"), (std::set<std::string>{"a@far.example", "b@far.example"}));

    r = fwd("other", "c@far.example, not an address@@x");
    EXPECT_EQ(r["status"], 0);
    EXPECT_FALSE(r["errors"].empty());
    EXPECT_EQ(exim_lookup(file("two.example"), "other@two.example"), "");
    // A forward to the address itself is skipped.
    r = fwd("sales", "sales@two.example");
    // Skipping is no error: the status is 1 with an empty data array, and the two destinations
    // stored earlier stay as they were.
    EXPECT_EQ(r["status"], 1);
    EXPECT_TRUE(r["data"].empty());
    EXPECT_EQ(looked_up("sales@two.example"), (std::set<std::string>{"a@far.example", "b@far.example"}));
}

TEST_F(Forwarders, LocalDestinationsResolve) {
    // The helper tells which domains are bob's.
    Orvane::Wrapd::register_mail_handlers();
    orvane_test::WrapdFixture wrapd;
    wrapd.start();
    // A mail account of the domain and a system user are kept as given.
    auto r = fwd("sales", "Info@two.example; root");
    ASSERT_EQ(r["status"], 1) << r.dump();
    EXPECT_EQ(looked_up("sales@two.example"), (std::set<std::string>{"info@two.example", "root"}));
    // An address of the account's domain that exists nowhere is an error.
    r = fwd("other", "nobody-here@two.example");
    EXPECT_EQ(r["status"], 0);
    ASSERT_EQ(r["errors"].size(), 1u);
    // The message must name the rejected destination, so that the caller can tell which entry of a
    // list was wrong.
    EXPECT_NE(r["errors"][0].get<std::string>().find("nobody-here@two.example"), std::string::npos);
    EXPECT_EQ(exim_lookup(file("two.example"), "other@two.example"), "");
}

// The first half follows an accepted pipe into the alias file; the second half tries values that
// would break the one-entry-per-line format or chain a second shell command.
TEST_F(Forwarders, PipesRunScriptsDirectlyAndRefuseLineEnds) {
    m.fx().write(std::string(MailFixture::HOME) + "/s.php", "<?php\n", 0755);
    auto r = add({{"domain", "two.example"}, {"email", "robot"}, {"fwdopt", "pipe"}, {"pipefwd", "php -q s.php x"}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    const std::string home = std::string(MailFixture::HOME);
    // "php -q s.php x" loses the interpreter and its option, s.php is resolved against the home
    // directory, and the argument x is kept. The script was written beforehand as an executable
    // file in that directory.
    EXPECT_EQ(r["data"][0]["forward"], "|" + home + "/s.php x");
    EXPECT_EQ(looked_up("robot@two.example"), (std::set<std::string>{"\"|" + home + "/s.php x\""}));

    // The whole file is compared, not just the entry for sales: a line end inside a value could
    // add a line for robot or for "*", which a lookup of sales would never show.
    const std::string before = m.read(file("two.example"));
    for (const json& bad : {json{{"fwdopt", "fail"}, {"failmsgs", "no\nrobot@two.example: |/bin/sh"}},
                            json{{"fwdopt", "pipe"}, {"pipefwd", "/bin/a\r\n"}},
                            json{{"fwdopt", "pipe"}, {"pipefwd", "/bin/a; rm -rf ~"}},
                            json{{"fwdopt", "fwd"}, {"fwdemail", "x@far.example\n*: |/bin/sh"}}}) {
        // The loop variable is const, so the common arguments are added to a copy.
        json args = bad;
        args["domain"] = "two.example";
        args["email"] = "sales";
        r = add(args);
        EXPECT_EQ(r["status"], 0) << bad.dump();
        EXPECT_EQ(m.read(file("two.example")), before) << bad.dump();
    }
}

// The second name ends in a domain the account does own, but the leading "../" would lead out of
// the alias directory if it were used as a file name.
TEST_F(Forwarders, ForeignDomainsAreRefused) {
    for (const char* domain : {"other-customer.example", "../two.example"}) {
        auto r = add({{"domain", domain}, {"email", "x"}, {"fwdopt", "fwd"}, {"fwdemail", "a@far.example"}});
        EXPECT_EQ(r["status"], 0) << domain;
    }
}

// Twenty processes add a destination to the same address at once. Each addition has to read the
// current entry and write it back extended, so without mutual exclusion a later write would drop a
// member that another process had just added.
TEST_F(Forwarders, ConcurrentAdditionsAllSurvive) {
    std::vector<pid_t> kids;
    for (int i = 0; i < 20; ++i) {
        pid_t pid = ::fork();
        if (pid == 0) {
            auto r = fwd("team", "member" + std::to_string(i) + "@far.example");
            // _exit ends the child here. Returning would let it carry on as a second test runner,
            // with the fixture's teardown and the remaining tests. The exit code carries the
            // call's status to the parent.
            _exit(r["status"] == 1 ? 0 : 1);
        }
        kids.push_back(pid);
    }
    // Every child is collected before the file is read, so the count below cannot run ahead of an
    // unfinished addition.
    for (pid_t k : kids) {
        int st = 0;
        ::waitpid(k, &st, 0);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
    // The members are member0 to member19, all different, so the set has 20 elements exactly when
    // no addition was lost.
    EXPECT_EQ(looked_up("team@two.example").size(), 20u);
}

// The aliases a mailing list needs are left out of the forwarder listing as long as that list
// exists. The test runs the same file past a hook that first confirms the list and later denies
// it.
TEST_F(Forwarders, ListingHidesListPlumbingUntilTheListIsGone) {
    m.fx().write(std::string(Orvane::AcctUtils::Files::VALIASES_DIR) + "/two.example",
                 "owner-news@two.example: news-admin@two.example\n"
                 "sales@two.example: a@far.example, \"|/home/bob/s.php\"\n"
                 "*: bob\n",
                 0640);
    bool list_exists = true;
    Orvane::API::Email::RoutingHooks h;
    // The flag is captured by reference, so every copy of this hook follows later changes to
    // list_exists.
    h.list_directory_exists = [&list_exists](const std::string& name, const std::string& domain) {
        return list_exists && name == "news" && domain == "two.example";
    };
    Orvane::API::Email::set_routing_hooks(h);
    auto r = m.call("list_forwarders", {{"domain", "two.example"}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    std::set<std::string> shown;
    for (auto& rec : r["data"]) shown.insert(rec["dest"].get<std::string>() + " " + rec["forward"].get<std::string>());
    // Of the four destinations in the file one is shown. owner-news belongs to the existing list
    // news, the quoted pipe is left out, and "*" is the domain's default address.
    EXPECT_EQ(shown, (std::set<std::string>{"sales@two.example a@far.example"}));

    list_exists = false;
    Orvane::API::Email::set_routing_hooks(h);
    r = m.call("list_forwarders", {{"regex", "^owner"}});
    ASSERT_EQ(r["status"], 1);
    ASSERT_EQ(r["data"].size(), 1u) << r.dump();
    EXPECT_EQ(r["data"][0]["forward"], "news-admin@two.example");
    EXPECT_EQ(m.call("count_forwarders", json::object())["data"], 2);
    // An unbalanced parenthesis is no valid expression, and the call fails instead of returning an
    // empty list.
    EXPECT_EQ(m.call("list_forwarders", {{"regex", "("}})["status"], 0);
}

// Removing one destination must leave the address and its other destination in place. Asking again
// for the same removal is an error, because the pair is no longer there.
TEST_F(Forwarders, DeleteRemovesOneDestination) {
    ASSERT_EQ(fwd("sales", "a@far.example, b@far.example")["status"], 1);
    auto r = m.call("delete_forwarder", {{"address", "sales@two.example"}, {"forwarder", "a@far.example"}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    EXPECT_EQ(looked_up("sales@two.example"), (std::set<std::string>{"b@far.example"}));
    r = m.call("delete_forwarder", {{"address", "sales@two.example"}, {"forwarder", "a@far.example"}});
    EXPECT_EQ(r["status"], 0);
}

// The default address is the "*" entry of a domain's alias file. The steps build on each other for
// two.example: a failure message, then the account's own user, then two refused calls.
TEST_F(Forwarders, DefaultAddress) {
    // Created on first read.
    auto r = m.call("list_default_address", {{"domain", "three.example"}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    // SetUp left this domain's file empty, so bob was supplied by the read itself, and the lookup
    // below shows that it was also stored.
    EXPECT_EQ(r["data"], json::parse(R"([{"domain":"three.example","defaultaddress":"bob"}])"));
    // With the last argument true, an address that has no entry of its own resolves to the
    // domain's default.
    EXPECT_EQ(exim_lookup(file("three.example"), "nobody@three.example", true), "bob");

    r = m.call("set_default_address", {{"domain", "two.example"}, {"fwdopt", "fail"}, {"failmsgs", "No such user"}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    EXPECT_EQ(r["data"][0]["dest"], ":fail: No such user");
    EXPECT_EQ(exim_lookup(file("two.example"), "nobody@two.example", true), "\":fail: No such user\"");

    r = m.call("set_default_address", {{"domain", "two.example"}, {"fwdopt", "system"}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    EXPECT_EQ(exim_lookup(file("two.example"), "nobody@two.example", true), "bob");

    // The line end in the message would start a second alias line, "y: z", so the call must fail.
    r = m.call("set_default_address", {{"domain", "two.example"}, {"fwdopt", "fail"}, {"failmsgs", "x\ny: z"}});
    EXPECT_EQ(r["status"], 0);
    EXPECT_EQ(m.call("set_default_address", {{"domain", "elsewhere.example"}, {"fwdopt", "system"}})["status"], 0);
}

}  // namespace

namespace {

// Adds the directory of domain aliases to the base setup. Unlike the alias files, no file is
// created there in advance, so a file's mere existence shows that some call wrote it.
class DomainForwarders : public Forwarders {
protected:
    void SetUp() override {
        // The base setup comes first, since it creates the account and the alias files that the
        // calls below rely on.
        Forwarders::SetUp();
        m.fx().mkdir(Orvane::ConfigFiles::VDOMAINALIASES_DIR, 0755);
        [[maybe_unused]] int rc = ::chown(dir().c_str(), MailFixture::UID, MailFixture::UID);
    }
    std::string dir() { return m.fx().path(Orvane::ConfigFiles::VDOMAINALIASES_DIR); }
    std::string dfile(const std::string& d) { return dir() + "/" + d; }
    json add_df(const std::string& domain, const std::string& dest) {
        return m.call("add_domain_forwarder", {{"domain", domain}, {"destdomain", dest}});
    }
};

// A domain's file may hold lines for other source domains. Adding replaces the line of the domain
// itself, deleting removes it, and the foreign line must survive both.
TEST_F(DomainForwarders, TheNewestLineWinsAndOtherSourcesStay) {
    m.fx().write(std::string(Orvane::ConfigFiles::VDOMAINALIASES_DIR) + "/two.example",
                 "old.example :  kept.example\n", 0640);
    [[maybe_unused]] int rc = ::chown(dfile("two.example").c_str(), MailFixture::UID, MailFixture::UID);
    ASSERT_EQ(add_df("two.example", "first.example")["status"], 1);
    auto r = add_df(" Two.Example ", "Second.Example");
    ASSERT_EQ(r["status"], 1) << r.dump();
    // The new line stands first and the one for first.example is gone. Both arguments were trimmed
    // or lower-cased where needed, and the uneven spacing of "old.example :  kept.example" was
    // evened out by the rewrite.
    EXPECT_EQ(m.read(dfile("two.example")), "two.example: second.example\nold.example: kept.example\n");
    EXPECT_EQ(exim_lookup(dfile("two.example"), "two.example"), "second.example");

    r = m.call("list_domain_forwarders", json::object());
    // old.example sits in the same file but is not listed: just the line whose source is the
    // file's own domain counts.
    EXPECT_EQ(r["data"], json::parse(R"([{"dest":"two.example","forward":"second.example"}])"));

    ASSERT_EQ(m.call("delete_domain_forwarder", {{"domain", "two.example"}})["status"], 1);
    EXPECT_EQ(m.read(dfile("two.example")), "old.example: kept.example\n");
    EXPECT_EQ(exim_lookup(dfile("two.example"), "old.example"), "kept.example");
    EXPECT_TRUE(m.call("list_domain_forwarders", json::object())["data"].empty());
}

// A refused call must neither create a file nor start a repair of one.
TEST_F(DomainForwarders, BadArgumentsWriteNothing) {
    // Each repair of a domain's file leaves a line here.
    const std::string repairs = m.home() + "/repairs";
    Orvane::API::Email::RoutingHooks h;
    // Recording to a file works whichever process runs the hook, which a counter in this test's
    // memory would not. Appending keeps one line per repair, so repeated repairs would be visible.
    h.secure_mail_db_file = [repairs](const std::string& domain, int) {
        std::FILE* f = std::fopen(repairs.c_str(), "a");
        if (f) std::fprintf(f, "%s\n", domain.c_str()), std::fclose(f);
    };
    Orvane::API::Email::set_routing_hooks(h);
    // The last row hides a line end in the destination; written as given, it would add an entry
    // for three.example to the file of two.example.
    struct Case {
        const char* domain;
        const char* dest;
    } cases[] = {
        {"two.example", "TWO.example"},          // the same domain in other letters
        {"two.example", "user@far.example"},     // an address
        {"two.example", ""},                     // no destination
        {"", "far.example"},                     // no domain
        {"*.two.example", "far.example"},        // a wildcard domain
        {"other-customer.example", "far.example"},  // not the account's
        {"two.example", "far.example:x"},        // not a domain name
        {"two.example", "far.example\nthree.example: evil.example"},
    };
    for (const auto& c : cases) {
        auto r = add_df(c.domain, c.dest);
        EXPECT_EQ(r["status"], 0) << c.domain << " " << c.dest;
        EXPECT_FALSE(r["errors"].empty());
    }
    // access() returns -1 for a path that is not there, so these checks also catch an empty file
    // left by a refused call.
    EXPECT_EQ(::access(dfile("two.example").c_str(), F_OK), -1);
    EXPECT_EQ(::access(dfile("other-customer.example").c_str(), F_OK), -1);
    EXPECT_EQ(m.call("delete_domain_forwarder", {{"domain", "other-customer.example"}})["status"], 0);
    EXPECT_EQ(::access(repairs.c_str(), F_OK), -1) << m.read(repairs);
    // The hook does record a repair.
    ASSERT_EQ(add_df("two.example", "far.example")["status"], 1);
    // Exactly one line is expected, from the one addition that succeeded.
    EXPECT_EQ(m.read(repairs), "two.example\n");
}

// The account itself need not be able to give a file to the mail group, so the test runs with the
// helper started and then checks both group and mode on disk.
TEST_F(DomainForwarders, TheFileGetsTheMailGroupThroughTheHelper) {
    constexpr gid_t MAIL_GID = 8;
    m.fx().append("/etc/passwd", "mail:x:8:8::/var/mail:/usr/sbin/nologin");
    m.fx().append("/etc/group", "mail:x:8:");
    // The mail user and group were appended after the fixture was set up, so account data read
    // earlier has to be forgotten before it is looked up again.
    orvane_test::AccountsFixture::clear_caches();
    Orvane::Wrapd::register_mail_handlers();
    orvane_test::WrapdFixture wrapd;
    wrapd.start();
    ASSERT_EQ(add_df("two.example", "far.example")["status"], 1);
    struct stat st {};
    ASSERT_EQ(::stat(dfile("two.example").c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, MAIL_GID);
    // The mask drops the file-type bits of st_mode and leaves the permission bits to compare with
    // 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

}  // namespace
