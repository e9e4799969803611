/*
 * Checks how spam auto-delete filters are recognised, stored and applied, first on plain JSON and
 * then through the mail API run end to end. SetUp builds a file tree with one panel account;
 * call() forks, installs the hooks in the child, runs one API function and hands its result back
 * through a JSON file. The tests then compare the filter store, the filter text built from it and
 * the verdict that discards() gets from the filter test program. What a child sets in memory is
 * lost when it ends, so one call affects the next through files in the fixture tree.
 */
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Orvane/API/Email.hpp"
#include "Orvane/API/Email/Spam.hpp"
#include "Orvane/App.hpp"
#include "Orvane/CachedDataStore.hpp"
#include "Orvane/Email/Filter.hpp"
#include "Orvane/Email/Hooks.hpp"
#include "Orvane/Orvane.hpp"
#include "Orvane/SafeRun/Object.hpp"
#include "Orvane/Value.hpp"
#include "tests/support/AccountsFixture.hpp"
#include "tests/support/BuiltProgram.hpp"

namespace {

using json = nlohmann::json;
using orvane_test::AccountsFixture;
namespace Email = Orvane::API::Email;

using orvane_test::built_program;

json rule(const char* part, const char* match, const char* val) {
    return {{"part", part}, {"match", match}, {"val", val}, {"opt", "and"}};
}
// The default action and destination make a filter that discards; a case about kept mail must
// override one of them. The rule ends up as the single entry of an array, and a test that needs
// more rules pushes them on afterwards.
json filter(const char* name, json r, const char* action = "save", const char* dest = "/dev/null") {
    return {{"filtername", name},
            {"rules", json::array({std::move(r)})},
            {"actions", json::array({json{{"action", action}, {"dest", dest}}})},
            {"unescaped", 1}};
}

TEST(SpamAutodelete, RecognisesSpamRulesThatDiscard) {
    struct Case {
        json filter;
        std::optional<double> score;  // nothing: not an auto-delete filter
    };
    // A bar rule scores the number of plus signs in its value, so "+++++" gives 5. The other
    // recognised rules take the callback's 6.0: "is above 3" on the score header yields 6, not 3.
    // Near misses give nothing, such as a subject without its leading stars or a status rule that
    // says "contains" instead of "begins".
    const Case cases[] = {
        {filter("bar", rule("$h_X-Spam-Bar:", "contains", "+++++")), 5},
        {filter("long form", rule("$header_x-spam-bar:", "contains", "++")), 2},
        {filter("score header", rule("$h_X-Spam-Score:", "is above", "3")), 6},
        {filter("status yes", rule("$h_X-Spam-Status:", "begins", "Yes")), 6},
        {filter("status lower", rule("$header_X-Spam-Status:", "begins", "yes")), 6},
        {filter("status other match", rule("$h_X-Spam-Status:", "contains", "Yes")), std::nullopt},
        {filter("status no", rule("$h_X-Spam-Status:", "begins", "No")), std::nullopt},
        {filter("subject", rule("$header_subject:", "is", "***SPAM***")), 6},
        {filter("subject unstarred", rule("$header_subject:", "is", "SPAM***")), std::nullopt},
        {filter("subject words", rule("$header_subject:", "is", "***SPAM*** offer")), std::nullopt},
        {filter("capital save", rule("$h_X-Spam-Bar:", "contains", "+"), "Save", "/dev/null"), 1},
        {filter("kept in a folder", rule("$h_X-Spam-Bar:", "contains", "+++"), "save", "Junk"), std::nullopt},
        {filter("delivered", rule("$h_X-Spam-Bar:", "contains", "+++"), "deliver", "/dev/null"), std::nullopt},
        {filter("not spam", rule("$header_from:", "contains", "boss")), std::nullopt},
    };
    int asked = 0;
    for (const auto& c : cases) {
        // The callback supplies the score for rules that hold no count of their own. Counting its
        // calls in `asked` shows afterwards that the 6 came from here and not from a constant in
        // the function.
        const auto found = Email::_get_autodelete_filters(json{{"filter", json::array({c.filter})}}, [&] {
            ++asked;
            return 6.0;
        });
        // A case without a score must yield an empty list, so the checks on found[0] below would
        // be out of range for it.
        if (!c.score) {
            EXPECT_TRUE(found.empty()) << c.filter.dump();
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << c.filter.dump();
        EXPECT_EQ(found[0].filtername, c.filter["filtername"].get<std::string>());
        EXPECT_EQ(found[0].score, *c.score) << c.filter.dump();
    }
    EXPECT_GT(asked, 0);

    // Only the first rule and the first action decide; every match is listed.
    json mixed = filter("mixed", rule("$header_from:", "contains", "x"));
    // This second rule would count as auto-delete if it stood first, with a score of 3. Behind the
    // "from" rule it must be ignored, so "mixed" is missing from the result and two of the three
    // filters remain, in store order.
    mixed["rules"].push_back(rule("$h_X-Spam-Bar:", "contains", "+++"));
    const json store{{"filter", {mixed, filter("a", rule("$h_X-Spam-Bar:", "contains", "++++")),
                                 filter("b", rule("$h_X-Spam-Bar:", "contains", "++"))}}};
    const auto found = Email::_get_autodelete_filters(store, [] { return 6.0; });
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].filtername, "a");
    EXPECT_EQ(found[1].filtername, "b");
}

// The panel account "mbx" with the host's nobody uid (the mail server tests
// filters only for a uid the host knows), its domains' filter files, and the
// mail account info@two.example. call() runs an API function as mbx in a
// forked child.
class SpamApi : public ::testing::Test {
protected:
    static constexpr uid_t UID = 65534;
    static constexpr const char* USER = "mbx";
    static constexpr const char* HOME = "/home/mbx";
    static constexpr const char* MAIN = "mbx.example";
    static constexpr const char* BOX = "/home/mbx/mail/two.example/info";

    // Runs before each test, so a test that swaps the filter test program or fills the tree does
    // not affect the next one.
    void SetUp() override {
        if (::access("/usr/sbin/exim4", X_OK) != 0) GTEST_SKIP() << "exim4 is not installed";
        // Set in the parent, because the children of call() inherit these values at the fork.
        Orvane::Email::Filter::FILTER_TEST_PROGRAM = built_program("eximfiltertest");
        Orvane::Email::Filter::FILTER_TEST_TIMEOUT = 20;
        auto u = AccountsFixture::User::named(USER, UID, MAIN);
        u.domains = {"two.example"};
        fx.add_user(u);
        // owned_dir() changes the owner of just the directory it is given, so each level is listed
        // by itself, parents before children. The functions run as mbx and must be able to create
        // files at these levels.
        for (const std::string d : {"", "/etc", "/mail", "/mail/two.example", "/mail/two.example/info"}) owned_dir(HOME + d);
        fx.mkdir("/var/orvane/vfilters");
        for (const char* d : {MAIN, "two.example"}) owned_file(std::string("/var/orvane/vfilters/") + d, "");
        fx.write("/var/orvane/orvane.config", "");
        // World-writable with the sticky bit, like a real /tmp, so that the unprivileged child can
        // create files of its own there.
        fx.mkdir("/tmp", 01777);
    }

    // The path is one inside the fixture tree; fx.path() turns it into the real one for chown. The
    // result of chown is kept in an unused variable, so a failure shows up only later, as a
    // refused write in the child.
    void owned_dir(const std::string& p) {
        fx.mkdir(p, 0751);
        [[maybe_unused]] int rc = ::chown(fx.path(p).c_str(), UID, UID);
    }
    void owned_file(const std::string& p, const std::string& text, mode_t mode = 0644) {
        fx.write(p, text, mode);
        [[maybe_unused]] int rc = ::chown(fx.path(p).c_str(), UID, UID);
    }
    // A file that is missing or cannot be opened reads as empty text, so a test that must tell the
    // two apart calls exists() as well.
    std::string read(const std::string& p) const {
        std::ifstream in(fx.path(p));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // lstat does not follow links, so a dangling symbolic link counts as existing too.
    bool exists(const std::string& p) const {
        struct stat st {};
        return ::lstat(fx.path(p).c_str(), &st) == 0;
    }
    json store(const std::string& p) const { return Orvane::CachedDataStore::fetch_ref(fx.path(p)); }
    // The store and its cache file are both written by the test process, so both are handed to
    // mbx; otherwise the child could not rewrite them. A failed ASSERT leaves put_store() alone,
    // and the calling test goes on.
    void put_store(const std::string& p, const json& data) {
        ASSERT_TRUE(Orvane::CachedDataStore::store_ref(fx.path(p), data));
        [[maybe_unused]] int rc = ::chown(fx.path(p).c_str(), UID, UID);
        rc = ::chown(Orvane::CachedDataStore::cache_file_of(fx.path(p)).c_str(), UID, UID);
    }

    // Runs the function as mbx: {"status", "data", "errors", "messages", "warnings"}.
    json call(const std::string& function, const json& args = json::object()) {
        // The old result is removed before each call. If the child dies early, the file stays
        // empty and the previous call's answer cannot be taken for the new one.
        const std::string out = fx.path("/tmp/spam-call.json");
        ::unlink(out.c_str());
        // Created here and then given to mbx, so that the child merely has to open an existing
        // file that it owns.
        std::ofstream(out).flush();
        [[maybe_unused]] int rc = ::chown(out.c_str(), UID, UID);
        // The body runs in the forked child. It reads the fixture's members as they were at the
        // fork, and its changes to globals such as Orvane::user do not reach the test process.
        AccountsFixture::run_as(UID, UID, [&] {
            Orvane::user = USER;
            Orvane::homedir = HOME;
            Email::Account a;
            a.user = USER;
            a.homedir = HOME;
            // Normally the login is the account itself. A test that sets `authuser` makes the same
            // call come from a mail user.
            a.authuser = authuser.empty() ? USER : authuser;
            a.ovdata = {{"DNS", MAIN}, {"DOMAIN", MAIN}, {"USER", USER}};
            a.domains = {MAIN, "two.example"};
            // There are two sets of hooks, one for the API layer and one for the mail code beneath
            // it. Both are filled from the same account data, so the layers agree on the user, the
            // home directory and the domains.
            Email::Hooks h;
            h.account = [a] { return a; };
            Email::set_hooks(h);
            Orvane::Email::Hooks::Table t;
            t.user = [] { return std::string(USER); };
            t.homedir = [] { return std::string(HOME); };
            t.abshomedir = [] { return std::string(HOME); };
            t.authuser = [a] { return a.authuser; };
            t.domains = [a] { return a.domains; };
            Orvane::Email::Hooks::set(t);
            Orvane::App::appname = appname.empty() ? "orvane" : appname;
            // Stands in for a full disk quota. With SIGXFSZ ignored, a write past the limit fails
            // with an error that the function can report; by default the signal would end the
            // child.
            if (fsize_limit > 0) {
                ::signal(SIGXFSZ, SIG_IGN);
                // Only the soft limit is lowered. The hard limit stays unlimited, which lets the
                // unprivileged child raise the soft one again further down.
                rlimit lim{static_cast<rlim_t>(fsize_limit), RLIM_INFINITY};
                ::setrlimit(RLIMIT_FSIZE, &lim);
            }
            Orvane::Result res = Email::run(function, args);
            // The limit must be lifted before the result is written, or a long answer could be cut
            // off and fail to parse in the parent.
            rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &unlimited);
            json r{{"status", res.status()}, {"data", res.data()}};
            // A null list becomes an empty array, so the tests can call size() or dump() on these
            // keys without checking first.
            r["errors"] = res.errors() ? json(*res.errors()) : json::array();
            r["messages"] = res.messages() ? json(*res.messages()) : json::array();
            r["warnings"] = res.warnings() ? json(*res.warnings()) : json::array();
            std::ofstream(out) << r.dump();
            return true;
        });
        // With exceptions switched off, an empty or broken result file gives a discarded JSON
        // value instead of a throw.
        return json::parse(read("/tmp/spam-call.json"), nullptr, false);
    }

    // The mail server's verdict on `filter_text` for a message with that
    // spam bar: true when it is thrown away.
    bool discards(const std::string& filter_text, int bar) {
        // `bar` is the number of plus signs in the test message. A filter that looks for seven of
        // them discards at 7 and at 9, but not at 6.
        const std::string msg = fx.path("/tmp/spam-msg");
        // The temporary stream is closed at the end of the statement, so the message is complete
        // on disk before the program reads it.
        std::ofstream(msg) << "From: a@remote.example\nSubject: offer\nX-Spam-Bar: " << std::string(bar, '+')
                           << "\n\nbuy\n";
        ::chmod(msg.c_str(), 0644);
        Orvane::SafeRun::Options o;
        o.program = built_program("eximfiltertest");
        o.args = {"--uid", std::to_string(UID), "--gid", std::to_string(UID), "--message", msg};
        o.input = filter_text;
        Orvane::SafeRun::Object run(o);
        // A filter with a syntax error saves nothing to /dev/null and would pass for "not
        // discarded". This check keeps EXPECT_FALSE(discards(...)) from succeeding for that
        // reason.
        EXPECT_EQ(run.stdout().find("Filter error"), std::string::npos) << run.stdout() << filter_text;
        return run.stdout().find("Save message to: /dev/null") != std::string::npos;
    }

    // Names come out in store order, which lets the tests check positions as well as contents.
    static std::vector<std::string> names(const json& store) {
        std::vector<std::string> out;
        for (const auto& f : store["filter"]) out.push_back(f["filtername"].get<std::string>());
        return out;
    }

    static constexpr const char* STORE = "/home/mbx/etc/filter.yaml";
    static constexpr const char* FILE = "/home/mbx/etc/filter";
    static constexpr const char* BOX_STORE = "/home/mbx/mail/two.example/info/filter.yaml";
    static constexpr const char* BOX_FILE = "/home/mbx/mail/two.example/info/filter";

    AccountsFixture fx;
    // Both are read at the fork, so a change takes effect with the next call(). Left unset, they
    // mean "orvane" and the account mbx.
    std::string appname, authuser;
    // The largest file size in bytes that the called function may write; 0 sets no limit.
    long fsize_limit = 0;
};

TEST_F(SpamApi, RequiredScoreIsAWholeNumberFromOneToFifty) {
    struct Case {
        json score;
        int stored;  // 0: refused
    };
    // Text and numbers are both accepted, and a fraction is cut rather than rounded: "7.9" is
    // stored as seven plus signs. The null entry stands for an argument that is left out, which
    // gives the default of 5.
    const Case cases[] = {{"0", 0}, {"51", 0}, {"-3", 0}, {"abc", 0}, {"", 0},       {"1", 1},
                          {"50", 50}, {"7.9", 7}, {12, 12}, {nullptr, 5}};
    for (const auto& c : cases) {
        const json args = c.score.is_null() ? json::object() : json{{"required_score", c.score}};
        const json r = call("add_spam_filter", args);
        if (!c.stored) {
            EXPECT_EQ(r["status"], 0) << c.score << " " << r.dump();
            continue;
        }
        ASSERT_EQ(r["status"], 1) << c.score << " " << r.dump();
        const json s = store(STORE);
        // The accepted cases share one store, so a size of 1 also shows that each call replaced
        // the filter of the call before.
        ASSERT_EQ(s["filter"].size(), 1u) << s.dump();
        EXPECT_EQ(s["filter"][0]["rules"][0]["val"], std::string(c.stored, '+')) << c.score;
    }
}

TEST_F(SpamApi, WholeAccountKeepsOneAutodeleteFilterAtTheEnd) {
    // The start state puts an older auto-delete filter with 2 plus signs in second place and a
    // filter without a name in third, with ordinary filters around them.
    put_store(STORE, {{"filter",
                       {filter("first", rule("$header_from:", "contains", "a"), "save", "Work"),
                        filter(std::string(Email::SPAMASSASSIN_FILTER_RULE_NAME).c_str(),
                               rule("$h_X-Spam-Bar:", "contains", "++")),
                        filter("", rule("$header_to:", "contains", "b"), "save", "Nameless"),
                        filter("last", rule("$header_subject:", "contains", "c"), "save", "Other")}}});
    // The second round must give the same answer as the first, since setting the same score again
    // replaces the filter and does not add another.
    for (int i = 0; i < 2; ++i) {
        const json r = call("add_spam_filter", {{"required_score", 7}});
        ASSERT_EQ(r["status"], 1) << r.dump();
        EXPECT_EQ(r["data"], json::array({"$h_X-Spam-Bar: contains +++++++"}));
    }
    const json s = store(STORE);
    // The old auto-delete filter has left its second place, the new one stands last, and the
    // filter without a name was dropped on the rewrite.
    EXPECT_EQ(names(s), (std::vector<std::string>{"first", "last", std::string(Email::SPAMASSASSIN_FILTER_RULE_NAME)}));
    EXPECT_EQ(s["version"], "2.2");

    // The same text must work in the account's own filter file and in the one for its main domain.
    // With a score of 7 the limit is included: 7 and 9 are discarded, 6 is delivered.
    for (const std::string& f : {std::string(FILE), std::string("/var/orvane/vfilters/") + MAIN}) {
        const std::string text = read(f);
        EXPECT_TRUE(discards(text, 7)) << f;
        EXPECT_TRUE(discards(text, 9)) << f;
        EXPECT_FALSE(discards(text, 6)) << f;
    }

    json g = call("get_spam_settings");
    ASSERT_EQ(g["status"], 1) << g.dump();
    EXPECT_EQ(g["data"]["spam_auto_delete"], 1);
    EXPECT_EQ(g["data"]["spam_auto_delete_score"], 7);
    // The keys with the ovuser_ prefix belong to answers about a single mail account, so they must
    // be absent here.
    EXPECT_FALSE(g["data"].contains("ovuser_spam_auto_delete"));

    json d = call("disable_spam_autodelete");
    ASSERT_EQ(d["status"], 1) << d.dump();
    EXPECT_EQ(d["data"]["spam_auto_delete"], 0);
    EXPECT_EQ(names(store(STORE)), (std::vector<std::string>{"first", "last"}));
    EXPECT_FALSE(discards(read(FILE), 50));
    EXPECT_EQ(call("get_spam_settings")["data"]["spam_auto_delete"], 0);

    // Switching off what is already off succeeds, and a message instead of an error tells the
    // caller so.
    d = call("disable_spam_autodelete");
    EXPECT_EQ(d["status"], 1);
    EXPECT_EQ(d["messages"].size(), 1u) << d.dump();
}

TEST_F(SpamApi, MailAccountThresholdMustBeStricterThanTheWholeAccounts) {
    ASSERT_EQ(call("add_spam_filter", {{"required_score", 7}})["status"], 1);
    // The whole account discards from 7 up, so a mail account score of 7 or 8 would add nothing.
    // Both are refused with an error that names the 7.
    for (int score : {7, 8}) {
        const json r = call("add_spam_filter", {{"account", "info@two.example"}, {"required_score", score}});
        EXPECT_EQ(r["status"], 0) << score;
        EXPECT_NE(r["errors"].dump().find("7"), std::string::npos) << r.dump();
    }
    // The refused calls must not leave even an empty store behind.
    EXPECT_FALSE(exists(BOX_STORE));

    const json r = call("add_spam_filter", {{"account", "info@two.example"}, {"required_score", 6}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    // For a mail account the stored number is the highest score still allowed. With 6, a bar of 7
    // is discarded and a bar of 6 is kept, whereas the whole account's 7 already discards a bar of
    // 7.
    EXPECT_EQ(Orvane::Value::to_integer(store(BOX_STORE)["max_allowed_spam_score"]), 6);
    EXPECT_TRUE(discards(read(BOX_FILE), 7));
    EXPECT_FALSE(discards(read(BOX_FILE), 6));

    const json g = call("get_spam_settings", {{"account", "info@two.example"}});
    ASSERT_EQ(g["status"], 1) << g.dump();
    EXPECT_EQ(g["data"]["spam_auto_delete"], 1);
    EXPECT_EQ(g["data"]["spam_auto_delete_score"], 6);
    EXPECT_EQ(g["data"]["ovuser_spam_auto_delete"], 1);
    EXPECT_EQ(g["data"]["ovuser_spam_auto_delete_score"], 7);

    ASSERT_EQ(call("disable_spam_autodelete", {{"account", "info@two.example"}})["status"], 1);
    EXPECT_FALSE(store(BOX_STORE).contains("max_allowed_spam_score"));
    EXPECT_FALSE(discards(read(BOX_FILE), 50));
}

TEST_F(SpamApi, MailAccountWithoutAStoreReportsTheWholeAccountsValues) {
    ASSERT_EQ(call("add_spam_filter", {{"required_score", 9}})["status"], 1);
    const json g = call("get_spam_settings", {{"account", "info@two.example"}});
    ASSERT_EQ(g["status"], 1) << g.dump();
    // The mail account's own value stays 0 although the whole account discards at 9; that setting
    // appears only under the ovuser_ keys.
    EXPECT_EQ(g["data"]["spam_auto_delete"], 0);
    EXPECT_EQ(g["data"]["ovuser_spam_auto_delete"], 1);
    EXPECT_EQ(g["data"]["ovuser_spam_auto_delete_score"], 9);

    const json d = call("disable_spam_autodelete", {{"account", "info@two.example"}});
    EXPECT_EQ(d["status"], 1) << d.dump();
    EXPECT_EQ(d["messages"].size(), 1u);
    EXPECT_FALSE(exists(BOX_STORE));
}

TEST_F(SpamApi, RefusedRebuildLeavesStoreAndFilterFileAsTheyWere) {
    ASSERT_EQ(call("add_spam_filter", {{"required_score", 7}})["status"], 1);
    ASSERT_EQ(call("add_spam_filter", {{"account", "info@two.example"}, {"required_score", 5}})["status"], 1);
    // Covers data and generated text for both levels, because a change that is only half undone
    // would leave a store and its filter file in disagreement.
    const std::vector<std::string> files = {STORE, FILE, BOX_STORE, BOX_FILE, std::string("/var/orvane/vfilters/") + MAIN};
    std::vector<std::string> before;
    for (const auto& f : files) before.push_back(read(f));

    const std::string refuses = fx.path("/refuses.sh");
    std::ofstream(refuses) << "#!/bin/sh\ncat >/dev/null\necho 'Filter error: refused by the test'\n";
    ::chmod(refuses.c_str(), 0755);
    Orvane::Email::Filter::FILTER_TEST_PROGRAM = refuses;
    const std::vector<std::pair<const char*, json>> calls = {
        {"add_spam_filter", {{"required_score", 9}}},
        {"add_spam_filter", {{"account", "info@two.example"}, {"required_score", 3}}},
        {"disable_spam_autodelete", json::object()},
        {"disable_spam_autodelete", {{"account", "info@two.example"}}},
    };
    // Disabling is refused as well, since it too rebuilds the filter text and has it tested. Every
    // file is compared after each call, so a failure names the call that caused it.
    for (const auto& [fn, args] : calls) {
        const json r = call(fn, args);
        EXPECT_EQ(r["status"], 0) << fn << args.dump();
        EXPECT_NE(r["errors"].dump().find("refused by the test"), std::string::npos) << r.dump();
        for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(read(files[i]), before[i]) << fn << " " << files[i];
    }
}

TEST_F(SpamApi, AccountMustBeTheWholeAccountOrOneOfItsMailAccounts) {
    // The list covers a path that climbs out of the mail directory, a bare domain, an unknown
    // mailbox, a foreign domain, an address without a domain and an unknown name.
    for (const std::string bad : {"../x@two.example", "two.example", "ghost@two.example", "info@elsewhere.example",
                                  "x@", "someone"}) {
        for (const char* fn : {"add_spam_filter", "disable_spam_autodelete", "get_spam_settings"})
            EXPECT_EQ(call(fn, {{"account", bad}})["status"], 0) << fn << " " << bad;
    }
    for (const char* p : {"/home/mbx/mail/x@two.example", "/home/mbx/mail/two.example/x", "/home/mbx/mail/two.example/ghost",
                          "/home/mbx/mail/elsewhere.example", "/home/mbx/mail/x@"})
        EXPECT_FALSE(exists(p)) << p;
    EXPECT_FALSE(exists(STORE));

    // The account's own name is the whole account; a logged-in mail user
    // acts on its own store whatever the argument says.
    EXPECT_EQ(call("add_spam_filter", {{"account", USER}, {"required_score", 9}})["status"], 1);
    EXPECT_TRUE(exists(STORE));
    // From here the calls come from a mail user. The whole account's score was just set to 9, so
    // the 4 below passes the rule that a mail account must be stricter.
    appname = "webmail";
    authuser = "info@two.example";
    const json r = call("add_spam_filter", {{"account", ""}, {"required_score", 4}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    EXPECT_EQ(Orvane::Value::to_integer(store(BOX_STORE)["max_allowed_spam_score"]), 4);
}

TEST_F(SpamApi, CheckerAndSpamBoxSwitches) {
    // Each use makes a new call in a new child, so the values come from the files as they are now
    // and not from an earlier child's memory.
    auto settings = [&] {
        const json g = call("get_spam_settings");
        EXPECT_EQ(g["status"], 1) << g.dump();
        return g["data"];
    };
    json s = settings();
    EXPECT_EQ(s["spam_enabled"], 0);
    EXPECT_EQ(s["spam_status_changeable"], 1);
    EXPECT_EQ(s["spam_box_enabled"], 0);
    EXPECT_EQ(s["spam_as_acl"], 1);
    EXPECT_EQ(s["rewrites_subjects"], 0);
    EXPECT_EQ(s["spam_auto_delete"], 0);

    EXPECT_EQ(call("enable_spam_assassin")["status"], 1);
    EXPECT_EQ(call("enable_spam_box")["status"], 1);
    EXPECT_EQ(call("enable_spam_box")["messages"].size(), 1u);
    s = settings();
    EXPECT_EQ(s["spam_enabled"], 1);
    EXPECT_EQ(s["spam_status_changeable"], 1);
    EXPECT_EQ(s["spam_box_enabled"], 1);

    // With this content in the switch file the checker still counts as enabled, but the account
    // may no longer change it.
    owned_file(std::string(HOME) + "/.spamassassinenable", "global\n");
    EXPECT_EQ(settings()["spam_status_changeable"], 0);

    const json off = call("disable_spam_assassin");
    EXPECT_EQ(off["status"], 1);
    EXPECT_EQ(off["messages"].size(), 1u);
    // A real switch-off carries no message; the repeat right after it carries one.
    EXPECT_EQ(call("disable_spam_box")["messages"].size(), 0u);
    EXPECT_EQ(call("disable_spam_box")["messages"].size(), 1u);
    s = settings();
    EXPECT_EQ(s["spam_enabled"], 0);
    EXPECT_EQ(s["spam_box_enabled"], 0);

    const std::string system_filter = "/etc/exim4/orvane_system_filter_spam";
    fx.mkdir("/etc/exim4");
    fx.write(system_filter, "if $h_X-Spam-Status: begins Yes then\n  headers add \"Subject: ***SPAM*** $h_subject:\"\nendif\n");
    EXPECT_EQ(settings()["rewrites_subjects"], 1);
    fx.write(system_filter, "# nothing rewritten\n");
    EXPECT_EQ(settings()["rewrites_subjects"], 0);
    // The text holds the marker, but mode 0600 keeps mbx from reading it. The answer falls back to
    // 0, and a warning names the file so that the 0 is not taken for a finding.
    fx.write(system_filter, "***SPAM***\n", 0600);
    const json unreadable = call("get_spam_settings");
    EXPECT_EQ(unreadable["data"]["rewrites_subjects"], 0);
    EXPECT_NE(unreadable["warnings"].dump().find("orvane_system_filter_spam"), std::string::npos) << unreadable.dump();
}

TEST_F(SpamApi, FullQuotaRefusesWhatWritesAndChangesNothing) {
    // No file may grow past 4096 bytes in the child. The functions must then report failure and
    // leave no store and no switch file behind.
    fsize_limit = 4096;
    const json on = call("enable_spam_assassin");
    EXPECT_EQ(on["status"], 0);
    EXPECT_EQ(on["errors"].size(), 1u) << on.dump();
    EXPECT_EQ(call("enable_spam_box")["status"], 0);
    EXPECT_EQ(call("add_spam_filter", {{"required_score", 5}})["status"], 0);
    EXPECT_FALSE(exists(STORE));
    EXPECT_FALSE(exists(std::string(HOME) + "/.spamassassinenable"));
    EXPECT_FALSE(exists(std::string(HOME) + "/.spamassassinboxenable"));
}

TEST_F(SpamApi, ServerSettingsSwitchTheFunctionsOff) {
    const char* all[] = {"get_spam_settings", "enable_spam_assassin", "disable_spam_assassin", "enable_spam_box",
                         "disable_spam_box",  "add_spam_filter",      "disable_spam_autodelete"};
    fx.write("/var/orvane/orvane.config", "skipspamassassin=1\n");
    for (const char* fn : all) EXPECT_EQ(call(fn)["status"], 0) << fn;
    EXPECT_FALSE(exists(STORE));
    EXPECT_FALSE(exists(std::string(HOME) + "/.spamassassinenable"));
    fx.write("/var/orvane/orvane.config", "skipspambox=1\n");
    for (const char* fn : all) {
        // The second setting concerns the spam box alone. The two functions with "spam_box" in
        // their names are refused, and the other five still succeed without arguments.
        const bool box = std::string(fn).find("spam_box") != std::string::npos;
        EXPECT_EQ(call(fn)["status"], box ? 0 : 1) << fn;
    }
    EXPECT_FALSE(exists(std::string(HOME) + "/.spamassassinboxenable"));
}

TEST(SpamApiTable, EveryFunctionHasAnEntry) {
    for (const char* fn : {"get_spam_settings", "enable_spam_assassin", "disable_spam_assassin", "enable_spam_box",
                           "disable_spam_box", "add_spam_filter", "disable_spam_autodelete"}) {
        const auto it = Email::API().find(fn);
        ASSERT_NE(it, Email::API().end()) << fn;
        EXPECT_TRUE(it->second.needs_role) << fn;
        // A demonstration account may read the settings, but it must not reach the six functions
        // that change something.
        EXPECT_EQ(it->second.allow_demo, std::string(fn) == "get_spam_settings") << fn;
    }
}

}  // namespace
