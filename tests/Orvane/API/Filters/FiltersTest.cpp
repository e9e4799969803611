/*
 * Stores, changes and removes mail filters through the API, then compares the JSON replies with
 * what reached the YAML store, the generated filter file and the domain files. Where delivery
 * matters, the filter file is run against a message with the mail server's filter test and the
 * output is searched. API calls run in a forked child, so settings made in the test process
 * beforehand, such as the application name, the checker program or the requirements check, are
 * inherited by it. Results come back through files, which the parent reads after the call.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Orvane/API/Email/Filters.hpp"
#include "tests/Orvane/API/Filters/FilterFixture.hpp"

namespace {

using filter_test::FilterFixture;
using filter_test::MAIL_ACCOUNT;
using json = nlohmann::json;

// A filter that acts on messages whose subject holds `token`.
json simple(const std::string& name, const std::string& token, const std::string& action, const std::string& dest = "") {
    // The suffix 1 marks the first rule and the first action. An empty dest leaves dest1 out
    // altogether instead of sending an empty string, which suits actions such as finish.
    json a{{"filtername", name}, {"part1", "$header_subject:"}, {"match1", "contains"}, {"val1", token}, {"action1", action}};
    if (!dest.empty()) a["dest1"] = dest;
    return a;
}
// The token lands in the subject, where the rule made by simple() looks for it; the blank line
// ends the headers.
std::string message(const std::string& token) {
    return "From: a@remote.example\nTo: info@two.example\nSubject: about " + token + "\n\nbody\n";
}
// Works on a copy of args: keys in more replace those of the same name and new ones are added, so
// one base can serve many cases. It cannot remove a key.
json with(json args, const json& more) {
    for (auto& [k, v] : more.items()) args[k] = v;
    return args;
}
// Keeps the order of the listing, so comparing the result also checks each filter's place.
std::vector<std::string> names(const json& list_result) {
    std::vector<std::string> out;
    for (const auto& f : list_result["data"]) out.push_back(f["filtername"].get<std::string>());
    return out;
}

// GoogleTest builds a new object for each test, so every test starts with its own fixture and no
// filters from another test.
class FilterApi : public ::testing::Test {
protected:
    // Skipping in SetUp keeps the test body from running at all on a host without the mail server.
    void SetUp() override {
        if (::access("/usr/sbin/exim4", X_OK) != 0) GTEST_SKIP() << "exim4 is not installed";
    }
    // The requirements check is process-wide, and one test replaces it. Resetting it here also
    // works when a test body left early on a failed ASSERT.
    void TearDown() override { Orvane::API::Email::reset_requirements_check(); }
    // Stores the filter, which must succeed.
    void store(const json& args) {
        // A failed ASSERT returns only from this helper; the calling test is marked failed but
        // goes on with its next step.
        const json r = f.call("store_filter", args);
        ASSERT_EQ(r["status"], 1) << args.dump() << "\n" << r.dump();
    }
    FilterFixture f;
};

// Each stored filter is tried by the mail server on the written file: the
// folder or address is the one asked for.
TEST_F(FilterApi, TheMailServerSavesOrDeliversWhereAsked) {
    struct Case {
        std::string account, action, dest, expected;
    };
    const std::vector<Case> cases = {
        {"", "save", "Junk", "Save message to: /mail/.Junk/"},
        {"", "save", ".Sent", "Save message to: /mail/.Sent/"},
        {"", "save", "My \"Quoted\" Box", "Save message to: /mail/.My \"Quoted\" Box/"},
        {"", "save /dev/null", "", "Save message to: /dev/null"},
        {"", "deliver", "someone@remote.example", "Deliver message to: someone@remote.example"},
        {"", "save", "/two.example/info/.Lists", "Deliver message to: info+Lists@two.example"},
        {"", "fail", "", "Filtering ended by \"fail\""},
        {MAIL_ACCOUNT, "save", "Work", "Deliver message to: info+Work@two.example"},
        {MAIL_ACCOUNT, "deliver", "boss@remote.example", "Deliver message to: boss@remote.example"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Filters of earlier cases stay in the same file, so a token of its own lets only this
        // case's filter match. The closing "zq" keeps zq1zq from also being found in zq10zq.
        const std::string token = "zq" + std::to_string(++n) + "zq";
        json args = simple("case " + std::to_string(n), token, c.action, c.dest);
        if (!c.account.empty()) args["account"] = c.account;
        const json r = f.call("store_filter", args);
        ASSERT_EQ(r["status"], 1) << c.action << " " << c.dest << "\n" << r.dump();
        EXPECT_EQ(r["data"]["account"], c.account);
        // A filter for a mail account is written beside that account's mail, not in the panel
        // account's filter file.
        const std::string file = c.account.empty() ? f.account_filter() : f.mail_account_filter();
        // Not const because the loop below cuts the 12 characters of "/nonexistent" out wherever
        // they occur: "/nonexistent/mail/.Junk/" becomes "/mail/.Junk/".
        std::string out = f.exim(file, message(token));
        // The test's home is the uid's; only what follows it is ours.
        for (std::size_t p; (p = out.find("/nonexistent")) != std::string::npos;) out.erase(p, 12);
        EXPECT_NE(out.find(c.expected), std::string::npos) << c.action << " " << c.dest << "\n" << out;
    }
    // The whole account's text also went to every domain's file.
    EXPECT_EQ(f.read(f.domain_filter(filter_test::MAIN)), f.read(f.account_filter()));
    // The last two cases stored filters for the mail account, and the domain files still equal the
    // panel account's file after them.
    EXPECT_EQ(f.read(f.domain_filter(filter_test::SECOND)), f.read(f.account_filter()));
}

// Every refusal leaves the store as it was.
TEST_F(FilterApi, RefusedFiltersChangeNothing) {
    // read() gives an empty string for a file that does not exist, so one filter is stored first
    // to give the comparisons real text.
    store(simple("keep", "zqkeepzq", "save", "Keep"));
    const std::string before = f.read(f.account_store());
    const std::string file_before = f.read(f.account_filter());
    // Has the same form as the accepted filter above, so a refusal below comes from the fields a
    // case overrides.
    const json base = simple("bad", "x", "save", "Folder");
    // The two cases with a missing part are written out in full because with() can replace a key
    // but not drop it.
    const std::vector<json> refused = {
        with(base, {{"filtername", "\n\t"}}),
        json{{"filtername", "no rules"}, {"action1", "finish"}},
        json{{"filtername", "no actions"}, {"part1", "$header_subject:"}, {"match1", "contains"}, {"val1", "x"}},
        with(base, {{"val1", "  \"\"  "}}),  // empty after trimming, and "contains" needs a value
        with(base, {{"part1", "$h_X-Spam-Score:"}, {"match1", "is above"}, {"val1", "01"}}),
        with(base, {{"part1", "$h_X-Spam-Score:"}, {"match1", "is below"}, {"val1", "1.5"}}),
        with(base, {{"match1", "sounds like"}}),
        with(base, {{"part1", "$h_bad header:"}}),
        with(base, {{"part1", "${run{/bin/true}}"}}),
        with(base, {{"opt1", "xor"}}),
        with(base, {{"action1", "vacation"}}),
        with(base, {{"dest1", ""}}),
        with(base, {{"dest1", "/two.example/info/cur"}}),  // the maildir's own directories
        with(base, {{"dest1", "Work/tmp"}}),
        with(base, {{"dest1", "../../../etc"}}),
        with(base, {{"dest1", "/two.example/info/.bad+sub"}}),
        with(base, {{"action1", "deliver"}, {"dest1", "not an address"}}),
        with(base, {{"action1", "deliver"}, {"dest1", "someone@mbx.example"}}),  // the account's own domain
        with(base, {{"action1", "deliver"}, {"dest1", "x+bad$sub@remote.example"}}),
        with(base, {{"account", MAIL_ACCOUNT}, {"dest1", "sub+address"}}),
    };
    for (const auto& args : refused) {
        const json r = f.call("store_filter", args);
        EXPECT_EQ(r["status"], 0) << args.dump() << "\n" << r.dump();
        EXPECT_FALSE(r["errors"].empty()) << args.dump();
        EXPECT_EQ(f.read(f.account_store()), before) << args.dump();
        EXPECT_EQ(f.read(f.account_filter()), file_before) << args.dump();
    }
    // The last case names the mail account; its refusal must come before a store is created there.
    EXPECT_FALSE(f.exists(f.mail_account_store()));
    // The reserved-folder refusal names the account it was for.
    const json reserved = f.call("store_filter", with(base, {{"dest1", "/two.example/info/new"}}));
    EXPECT_EQ(reserved["data"]["account"], "");
}

TEST_F(FilterApi, ValuesEmptyOnlyForTheOneTypeAndWholeNumbersOnly) {
    struct Case {
        std::string part, match, val;
        int status;
    };
    // An empty value passes with "is" on the subject or the body, but not with "contains" and not
    // on the From header. Score comparisons take whole numbers, so 0 and -3 pass while 01 and 1.5
    // fail. "not delivered" needs neither a match nor a value.
    const std::vector<Case> cases = {
        {"$header_subject:", "is", "", 1},        {"$header_subject:", "contains", "", 0},
        {"$message_body", "is", "", 1},           {"$header_from:", "is", "", 0},
        {"$h_X-Spam-Score:", "is above", "0", 1}, {"$h_X-Spam-Score:", "is not below", "-3", 1},
        {"$h_X-Spam-Score:", "is above", "01", 0}, {"$h_X-Spam-Score:", "is below", "1.5", 0},
        {"$h_X-Custom:", "begins", "'quoted'", 1}, {"not delivered", "", "", 1},
    };
    for (const auto& c : cases) {
        json args{{"filtername", "v"}, {"part1", c.part}, {"match1", c.match}, {"val1", c.val}, {"action1", "finish"}};
        EXPECT_EQ(f.call("store_filter", args)["status"], c.status) << c.part << " " << c.match << " '" << c.val << "'";
    }
    // One optional quote at each end goes.
    const json list = f.call("list_filters", json::object());
    ASSERT_EQ(list["data"].size(), 1u) << list.dump();  // each success replaced the filter "v"
    // The last case in the table was accepted, so its rule is the one left under the shared name.
    EXPECT_EQ(list["data"][0]["rules"][0]["part"], "not delivered");
    // Blanks around the quotes go as well: " 'quoted' " is listed as quoted.
    store(json{{"filtername", "v"}, {"part1", "$h_X-Custom:"}, {"match1", "begins"}, {"val1", " 'quoted' "}, {"action1", "finish"}});
    EXPECT_EQ(f.call("list_filters", json::object())["data"][0]["rules"][0]["val"], "quoted");
}

TEST_F(FilterApi, NumberedArgumentsAreReadInNumericOrder) {
    // The JSON object keeps its keys in text order, where part10 comes before part2, so the
    // numbers have to be compared as numbers. The values spell out the expected order: one, two,
    // ten.
    store(json{{"filtername", "order"},
               {"part10", "$header_to:"},    {"match10", "contains"}, {"val10", "ten"},
               {"part2", "$header_from:"},   {"match2", "contains"},  {"val2", "two"}, {"opt2", "or"},
               {"part1", "$header_subject:"}, {"match1", "contains"}, {"val1", "one"}, {"opt1", "and"},
               {"action2", "finish"},        {"action1", "save /dev/null"}});
    // Numbering need not start at 1: a lone rule 2 is stored as the filter's single rule.
    store(json{{"filtername", "only two"}, {"part2", "$header_subject:"}, {"match2", "contains"}, {"val2", "x"},
               {"action1", "finish"}});
    const json list = f.call("list_filters", json::object());
    ASSERT_EQ(names(list), (std::vector<std::string>{"order", "only two"}));
    const json& rules = list["data"][0]["rules"];
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0]["val"], "one");
    EXPECT_EQ(rules[1]["val"], "two");
    EXPECT_EQ(rules[2]["val"], "ten");
    const json& actions = list["data"][0]["actions"];
    // "save /dev/null" is listed as action "save" with its target in dest, while "finish" has no
    // dest key at all.
    EXPECT_EQ(actions[0], json({{"action", "save"}, {"dest", "/dev/null"}}));
    EXPECT_EQ(actions[1], json({{"action", "finish"}}));
    EXPECT_EQ(list["data"][1]["rules"].size(), 1u);
    const std::string text = f.read(f.account_filter());
    // Each opt joins its own rule to the next one, so opt1 "and" stands before rule two and opt2
    // "or" before rule ten.
    EXPECT_NE(text.find("$header_subject: contains \"one\"\n  and $header_from: contains \"two\"\n  or $header_to:"),
              std::string::npos)
        << text;
}

TEST_F(FilterApi, RenamingKeepsThePlaceAndReorderingMovesFilters) {
    for (const char* n : {"A", "B", "C"}) store(simple(n, std::string("zq") + n + "zq", "save", n));
    // oldfiltername picks the filter to replace, and the new one takes over its slot between A and
    // C.
    store(with(simple("B2", "zqBzq", "save", "B"), {{"oldfiltername", "B"}}));
    EXPECT_EQ(names(f.call("list_filters", json::object())), (std::vector<std::string>{"A", "B2", "C"}));

    const std::string before = f.read(f.account_store());
    // One unknown name refuses the whole request, although C exists; a request that names no
    // filter is refused too.
    for (const json& bad : {json{{"filter1", "C"}, {"filter2", "ghost"}}, json::object()}) {
        EXPECT_EQ(f.call("reorder_filters", bad)["status"], 0) << bad.dump();
        EXPECT_EQ(f.read(f.account_store()), before);
    }
    // The number in the key sets the position, and filters not named follow after. A, B2, C with C
    // first and A second becomes C, A, B2.
    const json r = f.call("reorder_filters", {{"filter2", "A"}, {"filter1", "C"}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    EXPECT_EQ(names(f.call("list_filters", json::object())), (std::vector<std::string>{"C", "A", "B2"}));
    const std::string text = f.read(f.account_filter());
    EXPECT_LT(text.find("# Filter: C"), text.find("# Filter: A"));
    EXPECT_LT(text.find("# Filter: A"), text.find("# Filter: B2"));
}

TEST_F(FilterApi, SwitchingOffAndDeletingReachTheFilterFile) {
    store(simple("sw", "zqswzq", "save", "Switched"));
    // Reads and tests the filter file again on each call, so it shows the effect of the latest
    // change: true when the message would be saved in the Switched folder.
    auto saves = [&] { return f.exim(f.account_filter(), message("zqswzq")).find(".Switched/") != std::string::npos; };
    ASSERT_TRUE(saves());

    json r = f.call("disable_filter", {{"filtername", "sw"}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    EXPECT_EQ(r["data"], json({{"disabled", 1}, {"filtername", "sw"}}));
    EXPECT_FALSE(saves());
    r = f.call("enable_filter", {{"filtername", "sw"}});
    EXPECT_EQ(r["data"], json({{"enabled", 1}, {"filtername", "sw"}}));
    EXPECT_TRUE(saves());
    r = f.call("enable_filter", {{"filtername", "ghost"}});
    EXPECT_EQ(r["status"], 0);
    // An unknown filter still gets the usual reply shape, with the name repeated and enabled set
    // to 0.
    EXPECT_EQ(r["data"], json({{"enabled", 0}, {"filtername", "ghost"}}));
    EXPECT_EQ(f.call("disable_filter", json::object())["status"], 0);

    EXPECT_EQ(f.call("count_filters", json::object())["data"], 1);
    r = f.call("delete_filter", {{"filtername", "sw"}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    EXPECT_EQ(r["data"], json({{"filtername", "sw"}}));
    EXPECT_FALSE(saves());
    EXPECT_EQ(f.call("count_filters", json::object())["data"], 0);
    // The error must name the account that was searched, here the mail account and not the panel
    // account.
    r = f.call("delete_filter", {{"filtername", "sw"}, {"account", MAIL_ACCOUNT}});
    EXPECT_EQ(r["status"], 0);
    EXPECT_NE(r["errors"].dump().find(MAIL_ACCOUNT), std::string::npos) << r.dump();
}

// A checker that refuses the rebuilt file: no change reaches either file.
TEST_F(FilterApi, ARefusedRebuildLeavesStoreAndFilterFile) {
    store(simple("one", "zq1zq", "save", "One"));
    store(simple("two", "zq2zq", "save", "Two"));
    // One filter on and one off means that both disable_filter on "one" and enable_filter on "two"
    // below ask for a real change.
    ASSERT_EQ(f.call("disable_filter", {{"filtername", "two"}})["status"], 1);
    const std::string refuses = f.fx.path("/refuses.sh");
    // The script reads all its input before answering, so the writer does not meet a closed pipe.
    // It ends with the status of echo, which is 0, so the refusal cannot rest on the exit status.
    std::ofstream(refuses) << "#!/bin/sh\ncat >/dev/null\necho 'Filter error: refused'\n";
    ::chmod(refuses.c_str(), 0755);
    // Set only after the preparing calls, which need a checker that accepts. The next
    // FilterFixture constructor sets the usual program again.
    Orvane::Email::Filter::FILTER_TEST_PROGRAM = refuses;
    const std::string store_before = f.read(f.account_store());
    const std::string file_before = f.read(f.account_filter());
    const std::string domain_before = f.read(f.domain_filter(filter_test::MAIN));
    // store_filter appears twice, once adding a filter and once replacing an existing one, since
    // both must leave the files alone.
    const std::vector<std::pair<std::string, json>> calls = {
        {"store_filter", simple("three", "zq3zq", "finish")},
        {"store_filter", with(simple("one", "zq1zq", "finish"), {{"oldfiltername", "one"}})},
        {"reorder_filters", {{"filter1", "two"}}},
        {"disable_filter", {{"filtername", "one"}}},
        {"enable_filter", {{"filtername", "two"}}},
        {"delete_filter", {{"filtername", "two"}}},
    };
    for (const auto& [fn, args] : calls) {
        const json r = f.call(fn, args);
        EXPECT_EQ(r["status"], 0) << fn << " " << r.dump();
        EXPECT_FALSE(r["errors"].empty()) << fn;
        EXPECT_EQ(f.read(f.account_store()), store_before) << fn;
        EXPECT_EQ(f.read(f.account_filter()), file_before) << fn;
        EXPECT_EQ(f.read(f.domain_filter(filter_test::MAIN)), domain_before) << fn;
    }
}

TEST_F(FilterApi, OnlyTheAccountAndItsMailAccountsHaveStores) {
    // These are a path that climbs out of the mail directory, a bare domain, an unknown user, a
    // domain the account does not own, and an address with two @ signs.
    for (const std::string bad : {"../x@two.example", "two.example", "ghost@two.example", "info@elsewhere.example",
                                  "x@y@two.example"}) {
        for (const char* fn : {"store_filter", "list_filters", "delete_filter"}) {
            const json r = f.call(fn, with(simple("n", "x", "finish"), {{"account", bad}}));
            EXPECT_EQ(r["status"], 0) << fn << " " << bad << " " << r.dump();
        }
    }
    // reorder_filters is given the account as "mailbox" here, where the calls above use "account".
    EXPECT_EQ(f.call("reorder_filters", {{"mailbox", "../x@two.example"}, {"filter1", "n"}})["status"], 0);
    for (const std::string made : {"/home/mbx/mail/x@two.example", "/home/mbx/mail/two.example/x",
                                   "/home/mbx/mail/two.example/ghost", "/home/mbx/mail/elsewhere.example", "/home/x"})
        EXPECT_FALSE(f.exists(f.fx.path(made))) << made;
    // The account's own name is the whole account.
    store(with(simple("own", "x", "finish"), {{"account", filter_test::USER}}));
    // Listing without an account finds the filter stored under "mbx", so both ways reach one
    // store.
    EXPECT_EQ(names(f.call("list_filters", json::object())), (std::vector<std::string>{"own"}));
}

TEST_F(FilterApi, TwentyConcurrentStoresKeepEveryFilter) {
    constexpr int N = 20;
    std::vector<pid_t> children;
    // All children are started before the first wait, so their updates can overlap.
    for (int i = 0; i < N; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // call() puts the process id in its result file's name, so the children do not
            // overwrite each other's replies.
            const json r = f.call("store_filter", simple("f" + std::to_string(i), "zq" + std::to_string(i) + "zq", "finish"));
            ::_exit(r["status"] == 1 ? 0 : 1);
        }
        children.push_back(pid);
    }
    // Every child has to be collected before the counts below, or a store still running could be
    // missed.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // A child that wrote back a list read before another child's save would drop that filter and
    // leave fewer than 20.
    EXPECT_EQ(f.call("list_filters", json::object())["data"].size(), static_cast<std::size_t>(N));
    const std::string text = f.read(f.account_filter());
    std::size_t count = 0;
    // Each filter has one "# Filter: " line; searching on from p + 1 steps past the hit just
    // counted.
    for (std::size_t p = text.find("# Filter: "); p != std::string::npos; p = text.find("# Filter: ", p + 1)) ++count;
    EXPECT_EQ(count, static_cast<std::size_t>(N)) << "the file is made from the last saved store";
}

TEST_F(FilterApi, GetFilterShowsFoldersBelowTheMailBase) {
    store(json{{"filtername", "shown"}, {"part1", "$header_subject:"}, {"match1", "contains"}, {"val1", "a \"b\" c"},
               {"action1", "save"}, {"dest1", ".Sent"}, {"action2", "save"}, {"dest2", "/two.example/info/.Lists"},
               {"action3", "save /dev/null"}});
    json r = f.call("get_filter", {{"filtername", "shown"}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    EXPECT_EQ(r["data"]["filtername"], "shown");
    EXPECT_EQ(r["data"]["rules"][0]["val"], "a \"b\" c");
    EXPECT_EQ(r["data"]["rules"][0]["number"], 1);
    // This refers into r, so it must not be used once r is assigned again further down.
    const json& a = r["data"]["actions"];
    // The stored ".Sent" is shown with a leading slash, as a path below the mail base; "/dev/null"
    // is shown unchanged.
    EXPECT_EQ(a[0]["dest"], "/.Sent");
    EXPECT_EQ(a[1]["dest"], "/two.example/info/.Lists");
    EXPECT_EQ(a[2]["dest"], "/dev/null");
    // Shown numbers start at 1, so the action at index 2 has number 3.
    EXPECT_EQ(a[2]["number"], 3);
    // What get_filter shows stores the same folder again.
    store(json{{"filtername", "again"}, {"part1", "$header_subject:"}, {"match1", "contains"}, {"val1", "x"},
               {"action1", "save"}, {"dest1", a[0]["dest"]}, {"action2", "save"}, {"dest2", a[1]["dest"]}});
    const json list = f.call("list_filters", json::object());
    ASSERT_EQ(list["data"][1]["actions"].size(), 2u) << list.dump();
    // Compares the stored forms, so the shown path "/.Sent" and the typed ".Sent" must end up as
    // the same folder.
    EXPECT_EQ(list["data"][1]["actions"][0], list["data"][0]["actions"][0]);
    EXPECT_EQ(list["data"][1]["actions"][1], list["data"][0]["actions"][1]);

    r = f.call("get_filter", {{"filtername", "missing"}});
    // An unknown name gives a blank form instead of a filter. Two filters exist by now, so the
    // proposed name is "Rule 3", with one empty rule numbered 1.
    EXPECT_EQ(r["data"]["filtername"], "Rule 3");
    EXPECT_EQ(r["data"]["rules"], json::parse(R"([{"number":1}])"));
    EXPECT_EQ(f.call("account_name", {{"display", 1}})["data"], "All mail on your account");
    EXPECT_EQ(f.call("account_name", {{"account", MAIL_ACCOUNT}})["data"], MAIL_ACCOUNT);
}

TEST_F(FilterApi, WebmailEditsTheLoggedInAddressWithItsOwnActions) {
    // Both fields are read anew for each call, so setting them switches every later call to
    // webmail.
    f.appname = "webmail";
    f.authuser = MAIL_ACCOUNT;
    // No account is passed: the logged-in address decides, which is why the mail account's store
    // appears and the panel account's does not.
    store(simple("mine", "zqwzq", "save", "Mine"));
    EXPECT_TRUE(f.exists(f.mail_account_store()));
    EXPECT_FALSE(f.exists(f.account_store()));
    // The same pipe filter is refused in webmail and accepted from the panel at the end of this
    // test.
    EXPECT_EQ(f.call("store_filter", simple("pipe", "x", "pipe", "/bin/true"))["status"], 0);
    // With both fields empty, calls run as the panel user "mbx" under the application name
    // "orvane" again.
    f.appname.clear();
    f.authuser.clear();
    EXPECT_EQ(names(f.call("list_filters", {{"account", MAIL_ACCOUNT}})), (std::vector<std::string>{"mine"}));
    EXPECT_EQ(f.call("store_filter", simple("pipe", "x", "pipe", "/bin/true"))["status"], 1);
}

}  // namespace

namespace {

// The dispatcher checks each filter function against its entry: an account
// without the filters feature changes nothing.
TEST_F(FilterApi, AnAccountWithoutTheFeatureIsRefused) {
    // Set in the parent and inherited by the forked calls. It throws only for functions whose
    // entry names the filters feature and no other; call() reports the exception as status 0.
    Orvane::API::Email::set_requirements_check([](const std::string&, const Orvane::API::Email::Requirements& e) {
        if (e.needs_feature && e.needs_feature->names == std::vector<std::string>{Orvane::API::Email::FEATURE_FILTERS})
            throw std::runtime_error("The filters feature is off.");
    });
    for (const char* fn : {"list_filters", "get_filter", "store_filter", "reorder_filters", "enable_filter",
                           "disable_filter", "delete_filter", "count_filters"})
        EXPECT_EQ(f.call(fn, simple("n", "x", "finish"))["status"], 0) << fn;
    // store_filter was among the refused calls and had a complete filter, so a missing store shows
    // the check came before any write.
    EXPECT_FALSE(f.exists(f.account_store()));
    EXPECT_EQ(f.call("account_name", {{"display", 1}})["status"], 1);  // needs no feature
}

}  // namespace

namespace {

// A first change to an account that has only the old-format file converts it
// first: its filters stay, ahead of the new one.
TEST_F(FilterApi, TheFirstChangeKeepsOldFormatFilters) {
    // The old format keeps a condition and its destination on one line, parted by a run of plus
    // signs. The file is then given to the account's uid, under which call() works.
    f.fx.write("/home/mbx/.filter", "$header_subject: contains \"sale\"+++++++/home/mbx/mail/.Sales\n");
    [[maybe_unused]] int rc = ::chown(f.fx.path("/home/mbx/.filter").c_str(), filter_test::UID, filter_test::UID);
    store(simple("new", "zqnewzq", "save", "New"));
    const json list = f.call("list_filters", json::object());
    ASSERT_EQ(list["data"].size(), 2u) << list.dump();
    // The conversion replaces the account's home directory by $home: /home/mbx/mail/.Sales becomes
    // $home/mail/.Sales.
    EXPECT_EQ(list["data"][0]["actions"][0]["dest"], "$home/mail/.Sales");
    EXPECT_EQ(list["data"][1]["filtername"], "new");
    // The converted filter also has to work in the new file: a subject with "sale" still goes to
    // the Sales folder.
    EXPECT_NE(f.exim(f.account_filter(), message("sale")).find("/mail/.Sales/"), std::string::npos);
}

}  // namespace
