/*
 * Turns JSON filter stores into mail filter text and has Exim's own filter test judge the result.
 * The helpers rule, action and filter build the stores, generate_filter_text gives the text,
 * exim_test runs it on a sample message, and _store_exim_filter checks it and writes it to its
 * files. The program and time limit used for that check are globals, set again in the fixture's
 * SetUp because one test replaces them. The later tests cover editing a store and converting the
 * older line format.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "MailFixture.hpp"
#include "Orvane/Email/Filter.hpp"
#include "Orvane/Email/SuspendedIncoming.hpp"
#include "Orvane/SafeRun/Object.hpp"

namespace {

namespace Filter = Orvane::Email::Filter;
using json = nlohmann::json;
using mail_test::MailAccount;

// Runs the mail server's filter test on `text` with `message`: its output.
std::string exim_test(const std::string& text, const std::string& message = "Subject: hello\n\nbody\n") {
    // The process id keeps parallel test runs from sharing one message file.
    const std::string msg = std::filesystem::temp_directory_path() / ("filter-msg-" + std::to_string(getpid()));
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // program starts. The file is then made readable for others because the test program is told
    // to use uid 65534.
    std::ofstream(msg) << message;
    ::chmod(msg.c_str(), 0644);
    Orvane::SafeRun::Options o;
    o.program = mail_test::built_program("eximfiltertest");
    o.args = {"--uid", "65534", "--gid", "65534", "--message", msg};
    o.input = text;
    Orvane::SafeRun::Object run(o);
    std::filesystem::remove(msg);
    // Both streams are joined so that callers can search for an error or a delivery without
    // knowing where it was printed.
    return run.stdout() + run.stderr();
}

json rule(const char* part, const char* match, const char* val, const char* opt = "and") {
    return {{"part", part}, {"match", match}, {"val", val}, {"opt", opt}};
}
// Leaves dest out when it is null, since actions such as finish have no destination.
json action(const char* a, const char* dest = nullptr) {
    json j{{"action", a}};
    if (dest) j["dest"] = dest;
    return j;
}
json filter(const char* name, json rules, json actions) {
    return {{"filtername", name}, {"rules", std::move(rules)}, {"actions", std::move(actions)}, {"unescaped", 1}};
}

json disabled(json f) {
    f["enabled"] = "FALSE";
    return f;
}

class EmailFilter : public ::testing::Test {
protected:
    void SetUp() override {
        Filter::FILTER_TEST_PROGRAM = mail_test::built_program("eximfiltertest");
        Filter::FILTER_TEST_TIMEOUT = 20;
        if (access("/usr/sbin/exim4", X_OK) != 0) GTEST_SKIP() << "exim4 is not installed";
        acct.mkdir_owned("/home/mbx/etc");
        acct.mkdir_owned("/home/mbx/mail/mbx.example/bob");
        acct.fx.mkdir("/var/orvane/vfilters");
        // The longer old text shows whether a rewrite in place also cuts the file; otherwise its
        // tail would follow the new filter.
        acct.fx.write("/var/orvane/vfilters/mbx.example", "old text that is longer than what replaces it\n");
        acct.fx.write("/var/orvane/vfilters/two.example", "");
    }
    MailAccount acct;
};

// Each store gives a text the mail server accepts, holding (or not) the pieces named.
TEST_F(EmailFilter, GeneratedFilesAreValidExim) {
    struct Case {
        const char* what;
        json store;
        std::vector<std::string> has;
        std::vector<std::string> lacks;
    };
    const Case cases[] = {
        {"empty store", json{{"filter", json::array()}}, {}, {"if"}},
        {"disabled by FALSE, enabled by default",
         {{"filter", {disabled(filter("off", {rule("$header_subject:", "contains", "a")}, {action("finish")})),
                      filter("on", {rule("$header_from:", "contains", "b")}, {action("finish")})}}},
         {"# Filter: on", "$header_from: contains \"b\""},
         {"# Filter: off"}},
        {"empty rules left out", {{"filter", {filter("none", json::array(), {action("finish")})}}}, {}, {"# Filter: none"}},
        {"pipe", {{"filter", {filter("p", {rule("$header_to:", "contains", "x")}, {action("save", "| /usr/bin/prog -x ")})}}},
         {"pipe \"/usr/bin/prog -x\""},
         {"save"}},
        {"dot-dot dropped",
         {{"filter", {filter("d", {rule("$header_subject:", "is", "")}, {action("save", "../../etc/../Junk")})}}},
         {"save \"$home/mail/etc/.Junk/\" 0660"},
         {".."}},
        {"numbers, joins, any recipient",
         {{"filter",
           {filter("n",
                    {rule("$h_X-Spam-Score:", "is above", "5", "or"), rule("foranyaddress $h_to:,$h_cc:", "contains", "z"),
                     rule("not delivered", "", "")},
                    {action("deliver", "x@y.example"), action("fail")})}}},
         {"is above \"5\"", "or foranyaddress \"$h_to:,$h_cc:\" ($thisaddress contains \"z\")", "and not delivered",
          "deliver \"x@y.example\"", "fail text"},
         {}},
        {"a subaddress folder of a mail account",
         {{"filter", {filter("s", {rule("$header_subject:", "contains", "q")}, {action("save", "$home/mail/mbx.example/bob/.Sales")})}}},
         {"deliver \"bob+Sales@mbx.example\""},
         {}},
    };
    for (const auto& c : cases) {
        const auto g = Filter::generate_filter_text(c.store);
        for (const auto& s : c.has) EXPECT_NE(g.text.find(s), std::string::npos) << c.what << ": " << s << "\n" << g.text;
        for (const auto& s : c.lacks) EXPECT_EQ(g.text.find(s), std::string::npos) << c.what << ": " << s << "\n" << g.text;
        const auto out = exim_test(g.text);
        EXPECT_EQ(out.find("Filter error"), std::string::npos) << c.what << "\n" << out << g.text;
        // An empty account name selects the account-wide filter, which goes to etc/filter in the
        // home and also to the vfilters file of mbx.example.
        const auto stored = Filter::_store_exim_filter("", c.store);
        EXPECT_EQ(stored.status, 1) << c.what << ": " << stored.message;
        EXPECT_EQ(acct.read("/home/mbx/etc/filter"), g.text) << c.what;
        EXPECT_EQ(acct.read("/var/orvane/vfilters/mbx.example"), g.text) << c.what << " (in place, cut)";
    }
}

TEST_F(EmailFilter, StoredTextsCannotChangeTheFilter) {
    const std::string marker = acct.path("/MARKER");
    const std::string run = "${run{/bin/touch " + marker + "}}";
    // The first three filters put a quote, an expansion and line breaks where plain text belongs;
    // they are kept, but as literal text. The last three have a part, a match or a number that is
    // not accepted, so they are left out with one warning each, which makes the 3 below.
    json store{{"filter",
                {filter("quote", {rule("$header_subject:", "contains", "x\" then deliver evil@example.net endif if \"")},
                        {action("save", "Inbox1")}),
                 filter("expand", {rule("$header_subject:", "is", run.c_str())}, {action("save", "Ran")}),
                 filter("name\nfinish\ndeliver evil@example.net", {rule("$header_subject:", "contains", "zz")},
                        {action("finish")}),
                 filter("unknown part", {rule("${run{/bin/true}}", "contains", "a")}, {action("finish")}),
                 filter("unknown match", {rule("$header_subject:", "then deliver", "a")}, {action("finish")}),
                 filter("not a number", {rule("$message_size", "is above", "1.5")}, {action("finish")})}}};
    const auto g = Filter::generate_filter_text(store);
    ASSERT_EQ(g.warnings.size(), 3u) << g.text;
    EXPECT_NE(g.warnings[0].find("unknown part"), std::string::npos);
    // A line break in a filter name must not begin a new command line, so neither word may stand
    // at the start of a line.
    EXPECT_EQ(g.text.find("\ndeliver"), std::string::npos) << g.text;
    EXPECT_EQ(g.text.find("\nfinish"), std::string::npos) << g.text;

    // A subject equal to the text matches the literal test; nothing runs.
    const auto out = exim_test(g.text, "Subject: " + run + "\n\nbody\n");
    EXPECT_EQ(out.find("Filter error"), std::string::npos) << out;
    // Seeing this folder shows that the rule matched; the missing marker alone would also fit a
    // filter that did nothing.
    EXPECT_NE(out.find("/mail/.Ran/"), std::string::npos) << out;
    EXPECT_EQ(out.find("evil@example.net"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(Filter::_store_exim_filter("", store).status, 1);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(EmailFilter, CheckerThatFailsWritesNothing) {
    const std::string before = acct.read("/var/orvane/vfilters/mbx.example");
    const json store{{"filter", {filter("f", {rule("$header_subject:", "contains", "a")}, {action("finish")})}}};
    const std::string hang = acct.path("/hang.sh");
    std::ofstream(hang) << "#!/bin/sh\nsleep 30\n";
    ::chmod(hang.c_str(), 0755);
    const std::string fails = acct.path("/fails.sh");
    // The script prints the error but exits with 0, so the failure has to be recognised from the
    // output and not from the exit status.
    std::ofstream(fails) << "#!/bin/sh\necho 'Filter error: bad'\n";
    ::chmod(fails.c_str(), 0755);
    // Covers a program that cannot be started, one that sleeps 30 seconds against a limit of 1,
    // and one that reports an error. The check must come before the first write, so the old
    // vfilters text stays and etc/filter is never created.
    for (const std::string& program : {acct.path("/missing"), hang, fails}) {
        Filter::FILTER_TEST_PROGRAM = program;
        Filter::FILTER_TEST_TIMEOUT = 1;
        const auto r = Filter::_store_exim_filter("", store);
        EXPECT_EQ(r.status, 0) << program;
        EXPECT_NE(r.message.find("# Filter: f"), std::string::npos) << "the text is given back";
        EXPECT_EQ(acct.read("/var/orvane/vfilters/mbx.example"), before) << program;
        EXPECT_FALSE(acct.exists("/home/mbx/etc/filter")) << program;
    }
}

TEST_F(EmailFilter, MailAccountFileAndSuspension) {
    const json store{{"filter", json::array()}};
    auto r = Filter::_store_exim_filter("bob@mbx.example", store);
    ASSERT_EQ(r.status, 1) << r.message;
    // With no filters and no suspension the mail account's file is written empty, not left out.
    EXPECT_EQ(acct.read("/home/mbx/mail/mbx.example/bob/filter"), "");

    Orvane::Email::SuspendedIncoming().set_on({"bob@mbx.example"});
    r = Filter::_store_exim_filter("bob@mbx.example", store);
    ASSERT_EQ(r.status, 1) << r.message;
    const std::string text = acct.read("/home/mbx/mail/mbx.example/bob/filter");
    EXPECT_NE(text.find("fail text \"This mailbox does not accept incoming mail"), std::string::npos) << text;
    EXPECT_NE(exim_test(text).find("Filtering ended by \"fail\""), std::string::npos);

    // Refused in turn for a second "@", a slash in the login, an empty domain and a domain without
    // a dot.
    for (const char* bad : {"a@b@mbx.example", "../x@mbx.example", "bob@", "bob@nodot"})
        EXPECT_EQ(Filter::_store_exim_filter(bad, store).status, 0) << bad;
}

TEST(EmailFilterStore, EditingHelpers) {
    json store{{"filter",
                {{{"filtername", "X"}}, {{"filtername", "X"}}, {{"filtername", "X"}}, {{"filtername", "Y"}},
                 {{"filtername", "X"}, {"rules", {{"part", "p"}}}}}}};
    json copy = store;
    // X stands at 0, 1, 2 and 4. Removing from the highest index down keeps the lower ones valid,
    // and the indices come back in that order, leaving Y alone.
    EXPECT_EQ(Filter::remove_filter_give_indices(copy, "X"), (std::vector<std::size_t>{4, 2, 1, 0}));
    EXPECT_EQ(copy["filter"].size(), 1u);
    const auto loaded = Filter::_loadfilter(json{{"filter", {{{"filtername", "Z"}, {"rules", {{"part", "p"}}}}}}}, "Z");
    ASSERT_TRUE(loaded);
    // Loading numbers the rules from 1 and supplies an empty actions array where the stored filter
    // has none.
    EXPECT_EQ((*loaded)["rules"][0]["number"], 1);
    EXPECT_EQ((*loaded)["actions"], json::array());
    EXPECT_EQ(Filter::_removefilter(copy, "X"), 0);
    // Unlike remove_filter_give_indices, this takes out a single match, so 5 entries become 4
    // although four are named X.
    EXPECT_TRUE(Filter::deletefilter(store, "X"));
    EXPECT_EQ(store["filter"].size(), 4u);

    struct E {
        json f;
        std::optional<int> want;
    };
    // A missing key means enabled, while a key present with null means disabled. "false" is
    // matched in any letter case, and a filter that is not an object gives no answer.
    const E enabled[] = {{json::object(), 1},        {{{"enabled", nullptr}}, 0}, {{{"enabled", "FaLsE"}}, 0},
                         {{{"enabled", 0}}, 0},      {{{"enabled", "0"}}, 0},     {{{"enabled", "yes"}}, 1},
                         {json::array(), std::nullopt}};
    for (const auto& e : enabled) EXPECT_EQ(Filter::_filter_is_enabled(e.f), e.want) << e.f.dump();

    EXPECT_TRUE(Filter::_is_integer("0"));
    EXPECT_TRUE(Filter::_is_integer("-3"));
    EXPECT_FALSE(Filter::_is_integer("01"));
    EXPECT_FALSE(Filter::_is_integer("1.5"));
    EXPECT_TRUE(Filter::is_header_test("$h_X-Custom:"));
    EXPECT_FALSE(Filter::is_header_test("$h_${run{x}}:"));
    // $home and $local_part stay as variables. $homes is a different name that merely starts with
    // $home, so its dollar sign gets two backslashes, and the inner quote gets one.
    EXPECT_EQ(Filter::_escape_exim_string("$home/a$homes\"$local_part"), "\"$home/a\\\\$homes\\\"$local_part\"");
}

TEST_F(EmailFilter, OldFormatIsConverted) {
    // Seven plus signs separate the condition from its destination. The first destination has the
    // home replaced by $home; the second line has none and becomes /dev/null.
    acct.fx.write("/home/mbx/.filter",
                  "$header_subject: contains \"sale\"+++++++/home/mbx/mail/.Sales\n"
                  "$header_from: is \"a@b.example\"\n");
    const json store = Filter::get_filters();
    ASSERT_EQ(store["filter"].size(), 2u) << store.dump();
    EXPECT_EQ(store["filter"][0]["actions"][0]["dest"], "$home/mail/.Sales");
    EXPECT_EQ(store["filter"][1]["actions"][0]["dest"], "/dev/null");
    EXPECT_EQ(store["filter"][1]["rules"][0]["val"], "a@b.example");
    EXPECT_EQ(Filter::countfilters(), 2);
}

}  // namespace
