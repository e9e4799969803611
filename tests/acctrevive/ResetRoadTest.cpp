// The reset road, walked through the page on a fixture installation.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "Orvane/API.hpp"
#include "Orvane/UserManager.hpp"
#include "base/acctrevive/Hooks.hpp"
#include "base/acctrevive/acctrevive.hpp"
#include "Orvane/Orvane.hpp"
#include "Orvane/UserManager.hpp"
#include "platform/Orvane/Invite/Helpers.hpp"
#include "platform/Orvane/Team/ConfigFile.hpp"
#include "platform/Orvane/Wrapd/MailAccountHandlers.hpp"
#include "tests/acctrevive/PageHarness.hpp"
#include "tests/support/WrapdFixture.hpp"

namespace H = base::acctrevive::Hooks;
namespace fs = std::filesystem;
using orvane_test::PageHarness;
using orvane_test::Response;

namespace {

constexpr const char* RESET = "acctrevive";

// Contact addresses of the fixture's accounts.
const std::map<std::string, std::string> CONTACTS = {
    {"alice", "alice@example.net"},
    {"dave", "dave@example.net"},
    {"erin", "erin@example.net"},
    {"bob@alice.test", "bob.owner@example.org"},
    {"carol@alice.test", "carol@example.org"},
};

std::string obscure(const std::string& address) { return address.substr(0, 1) + "*****" + address.substr(address.find('@')); }

// Gives each test a fresh installation with three accounts: alice is ordinary, dave is a
// demonstration account and erin is suspended. Below alice there are the team user carol, written
// to the team file, and the sub-account bob, who exists only in the answers of the hooks. The
// hooks are installed in the test process and reach the page because every request is a fork of
// it.
class ResetRoad : public ::testing::Test {
protected:
    void SetUp() override {
        auto alice = orvane_test::AccountsFixture::User::named("alice", 5001, "alice.test");
        // A known starting hash lets a test tell by plain comparison whether a step has touched
        // the password.
        alice.hash = "$6$old$oldhash";
        // Switches off one feature, so that the success page has something to leave out.
        alice.data["FEATURE-FTPACCTS"] = "0";
        h.fx.add_user(alice);
        auto dave = orvane_test::AccountsFixture::User::named("dave", 5002, "dave.test");
        dave.data["DEMO"] = "1";
        h.fx.add_user(dave);
        h.fx.add_user(orvane_test::AccountsFixture::User::named("erin", 5003, "erin.test"));
        h.fx.suspend("erin");
        Orvane::Team::ConfigFile::add_team_user("alice", "carol", {{"contact_email", "carol@example.org"}});

        H::Hooks hooks;
        // A name without a contact address still gets a challenge that looks complete, with a
        // made-up obscured address, but its check can never succeed. The test for an empty address
        // matters there: without it an empty answer would equal the empty address. The address is
        // captured by value because `verify` is called after this lambda has returned.
        hooks.make_challenge = [](const std::string& user, bool) {
            H::Challenge c;
            const auto it = CONTACTS.find(user);
            const std::string address = it == CONTACTS.end() ? "" : it->second;
            c.fake = address.empty();
            c.obscured = c.fake ? "u*****@example.com" : obscure(address);
            c.verify = [address](const std::string& answer) { return !address.empty() && answer == address; };
            return c;
        };
        hooks.subaccount_guid = [](const std::string& owner, const std::string& local, const std::string& domain) {
            return owner == "alice" && local == "bob" && domain == "alice.test" ? std::string("GUID-BOB") : std::string();
        };
        // This runs in the forked child, where setting a variable would be lost to the test, so
        // the call leaves a file in the fixture as its trace. Only the length of the password is
        // written.
        hooks.edit_subaccount_password = [this](const std::string&, const std::string& local, const std::string& domain,
                                                const std::string& password) {
            std::ofstream(h.fx.path("/home/alice/.edited")) << local << "@" << domain << " " << password.size();
            H::SubaccountEdit e;
            // Two services are enabled and one is disabled, so a test can check that the page
            // lists the first two and drops the third.
            e.services = {{"ftp", {{"enabled", 1}}}, {"email", {{"enabled", 1}}}, {"filedav", {{"enabled", 0}}}};
            return e;
        };
        H::set(hooks);
    }

    // Start and answer rightly: the confirmation page, and the code sent.
    Response to_code(const std::string& user, std::string& cookie, const std::map<std::string, std::string>& extra = {}) {
        // `extra` goes into both requests, because a field such as account_type has to accompany
        // every step. `cookie` is an output: it ends up with the token that the next step must
        // present. The user must be listed in CONTACTS, since `at` throws for another name.
        auto form = extra;
        form["user"] = user;
        Response start = h.post(RESET, form);
        cookie = start.cookies["acctrevivecookie"];
        form["action"] = "puzzle";
        form["answer"] = CONTACTS.at(user);
        Response r = h.post(RESET, form, "acctrevivecookie=" + cookie);
        cookie = r.cookies["acctrevivecookie"];
        return r;
    }
    // The last code sent to `user`.
    std::string code_for(const std::string& user) {
        // The notices come oldest first, so the last match is the most recent code. The result is
        // empty when none was sent to this user.
        std::string code;
        for (const auto& n : h.notices())
            if (PageHarness::arg(n, "user") == user && !PageHarness::arg(n, "seccode").empty())
                code = PageHarness::arg(n, "seccode");
        return code;
    }
    // The form is taken by value because user and action are written into it, replacing entries of
    // the same name. An empty cookie means that the request carries no cookie at all, which is how
    // the tests play a visitor without a session.
    Response post(const std::string& user, const std::string& action, std::map<std::string, std::string> form,
                  const std::string& cookie) {
        form["user"] = user;
        form["action"] = action;
        return h.post(RESET, form, cookie.empty() ? "" : "acctrevivecookie=" + cookie);
    }

    // The constructor has written the installation by the time SetUp adds accounts to it, and
    // GoogleTest makes a new test object for every test, so no session or notice carries over.
    PageHarness h;
};

// Goes through puzzle, code and password in one session, with the mistakes a visitor can make at
// each step before the right input. The cookie is taken again from each response, so that every
// request presents the token handed out last.
TEST_F(ResetRoad, PanelAccountWalksEveryStepAndGetsANewHash) {
    Response start = h.post(RESET, {{"user", "alice"}});
    EXPECT_EQ(start.page(), "puzzle");
    EXPECT_TRUE(start.has("a*****@example.net"));
    std::string cookie = start.cookies.at("acctrevivecookie");
    EXPECT_EQ(cookie.size(), 16u);

    // An empty answer is not a failed try. With three tries, the first wrong answer below still
    // leaves two and shows no warning; had the empty one counted, "one try left" would already
    // appear there instead of after the second wrong answer.
    Response empty = post("alice", "puzzle", {}, cookie);
    EXPECT_EQ(empty.notice(), "puzzle_empty");
    cookie = empty.cookies.at("acctrevivecookie");

    Response wrong = post("alice", "puzzle", {{"answer", "someone@example.net"}}, cookie);
    EXPECT_EQ(wrong.notice(), "puzzle_wrong");
    EXPECT_FALSE(wrong.has("You have one try left."));
    cookie = wrong.cookies.at("acctrevivecookie");
    wrong = post("alice", "puzzle", {{"answer", "someone@example.net"}}, cookie);
    EXPECT_TRUE(wrong.has("You have one try left.")) << "the second failure leaves one try";
    cookie = wrong.cookies.at("acctrevivecookie");

    Response right = post("alice", "puzzle", {{"answer", "alice@example.net"}}, cookie);
    EXPECT_EQ(right.page(), "confirm");
    EXPECT_EQ(right.notice(), "code_sent");
    cookie = right.cookies.at("acctrevivecookie");
    const std::string code = code_for("alice");
    // The code is ten decimal digits and travels only in the notice; the page that asks for it
    // must not contain it.
    ASSERT_EQ(code.size(), 10u);
    EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_FALSE(right.has(code));

    Response no_code = post("alice", "seccode", {}, cookie);
    EXPECT_EQ(no_code.notice(), "confirm_empty");
    EXPECT_EQ(no_code.cookies.at("acctrevivecookie"), cookie) << "an empty code keeps the current token";

    Response confirmed = post("alice", "seccode", {{"confirm", code}}, cookie);
    EXPECT_EQ(confirmed.page(), "acctrevive_password");
    EXPECT_TRUE(confirmed.has("id=\"strength_hint\""));
    cookie = confirmed.cookies.at("acctrevivecookie");

    // Both missing fields are reported in one response, the password before its confirmation,
    // which the comparison of positions checks.
    Response both = post("alice", "password", {}, cookie);
    EXPECT_TRUE(both.has("id=\"password_no_password\"") && both.has("id=\"password_no_confirm\""));
    EXPECT_LT(both.body.find("password_no_password"), both.body.find("password_no_confirm"));
    cookie = both.cookies.at("acctrevivecookie");
    // The confirmation was filled in this time, so only the mismatch is reported and not a missing
    // confirmation as well.
    Response differ = post("alice", "password", {{"password", "Sunny-Orchard-42"}, {"confirm", "other"}}, cookie);
    EXPECT_TRUE(differ.has("id=\"password_mismatch\""));
    EXPECT_FALSE(differ.has("password_no_confirm"));
    cookie = differ.cookies.at("acctrevivecookie");

    Response done = post("alice", "password", {{"password", "Sunny-Orchard-42"}, {"confirm", "Sunny-Orchard-42"}}, cookie);
    EXPECT_EQ(done.page(), "acctrevive_success");
    // The last step hands out no further token, as there is no session left for it to belong to.
    EXPECT_TRUE(done.cookies.empty());
    EXPECT_TRUE(done.has("id=\"login_panel\""));
    EXPECT_TRUE(done.has("<li>Control Panel</li>\n<li>Email</li>\n<li>WebDAV file access</li>"))
        << "the account's features, in order, without the one it lacks (FTP)";
    EXPECT_FALSE(done.has("FTP"));
    const std::string hash = h.shadow_field("alice");
    // The old hash starts with "$6$" too, so the prefix alone would prove nothing; it takes the
    // comparison with the old value to show that a new hash was written.
    EXPECT_EQ(hash.rfind("$6$", 0), 0u);
    EXPECT_NE(hash, "$6$old$oldhash");
    EXPECT_FALSE(fs::exists(h.fx.path("/var/orvane/acctrevive/reset/alice"))) << "the session ends with the change";
    // A completed change also leaves a line with the account's name in this file. The blank in
    // front of the name makes sure that it starts a word.
    std::ifstream cleared(h.fx.path("/var/orvane/bulwark/cleared"));
    std::string line;
    std::getline(cleared, line);
    EXPECT_NE(line.find(" alice"), std::string::npos);
}

// Resets two users who have no system account of their own. The sub-account goes through the edit
// hook, the team user also through alice's team file, which is read back at the end.
TEST_F(ResetRoad, SubAccountAndTeamUserAreChangedThroughTheirOwner) {
    std::string cookie;
    to_code("bob@alice.test", cookie);
    // The notice names the owner under "username", while "user", which code_for looks at, holds
    // the full name that was typed.
    const auto notice = h.notices().back();
    EXPECT_EQ(PageHarness::arg(notice, "username"), "alice");
    EXPECT_EQ(PageHarness::arg(notice, "is_subaccount"), "1");
    Response set = post("bob@alice.test", "seccode", {{"confirm", code_for("bob@alice.test")}}, cookie);
    cookie = set.cookies.at("acctrevivecookie");
    Response done = post("bob@alice.test", "password", {{"password", "Sunny-Orchard-42"}, {"confirm", "Sunny-Orchard-42"}},
                         cookie);
    EXPECT_EQ(done.page(), "acctrevive_success");
    // The edit hook names ftp before email, yet the page prints Email first. The line ends between
    // the items make this one check cover both their order and their being adjacent.
    EXPECT_TRUE(done.has("<li>Sub-account</li>\n<li>Email</li>\n<li>FTP</li>"));
    EXPECT_FALSE(done.has("WebDAV")) << "a disabled service is not listed";
    EXPECT_TRUE(fs::exists(h.fx.path("/home/alice/.edited")));
    EXPECT_EQ(h.notices().back()["class"], "AccountRecovery::PasswordChanged");

    // The mixed case is deliberate input: other tests write "team_user", and both spellings have
    // to lead to the team road.
    const std::map<std::string, std::string> team = {{"account_type", "Team_User"}};
    to_code("carol@alice.test", cookie, team);
    // Team sessions have a directory of their own, apart from the one for ordinary resets.
    EXPECT_TRUE(fs::exists(h.fx.path("/var/orvane/acctrevive/team/carol@alice.test")));
    auto form = team;
    form["confirm"] = code_for("carol@alice.test");
    set = post("carol@alice.test", "seccode", form, cookie);
    cookie = set.cookies.at("acctrevivecookie");
    // Starting again from `team` drops the code that the previous step had under "confirm", the
    // same field name that the password step uses for the repeated password.
    form = team;
    form["password"] = form["confirm"] = "Sunny-Orchard-42";
    done = post("carol@alice.test", "password", form, cookie);
    std::ifstream in(Orvane::Team::ConfigFile::config_path("alice"));
    const std::string team_file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(done.page(), "acctrevive_success");
    EXPECT_NE(team_file.find("$6$"), std::string::npos) << "the team password is set";
    EXPECT_TRUE(done.has("<li>Control Panel</li>")) << "a team user is no sub-account on its success page";
}

// Whoever knows a name must not take over the session of a visitor who
// confirmed the code: without the visitor's cookie no step hands out or
// binds a token.
TEST_F(ResetRoad, KnowingTheNameDoesNotTakeOverAConfirmedSession) {
    std::string cookie;
    to_code("alice", cookie);
    Response set = post("alice", "seccode", {{"confirm", code_for("alice")}}, cookie);
    ASSERT_EQ(set.page(), "acctrevive_password");
    const std::string victim = set.cookies.at("acctrevivecookie");

    // Plays two strangers: one without a cookie and one whose cookie has the right length of 16
    // characters but the wrong value.
    for (const std::string& stolen : {std::string(), std::string("0123456789abcdef")}) {
        // The code is empty here as well, yet the answer is token_mismatch and not confirm_empty.
        // The token is checked first, so a stranger does not learn how the step would have gone
        // on.
        Response code = post("alice", "seccode", {}, stolen);
        EXPECT_EQ(code.notice(), "token_mismatch");
        EXPECT_TRUE(code.cookies.empty()) << "no response carries the stored token";
        EXPECT_FALSE(code.has(victim));
        Response pass = post("alice", "password", {{"password", "Attacker-Pass-99"}, {"confirm", "Attacker-Pass-99"}}, stolen);
        EXPECT_EQ(pass.notice(), "token_mismatch");
        EXPECT_TRUE(pass.cookies.empty());
        // Checked inside the loop, so that a change by either stranger is noticed at once.
        EXPECT_EQ(h.shadow_field("alice"), "$6$old$oldhash");
    }
    // The stale-cookie tries counted; the owner's next step with the right
    // cookie still works (two tries were used, one is left).
    Response done = post("alice", "password", {{"password", "Sunny-Orchard-42"}, {"confirm", "Sunny-Orchard-42"}}, victim);
    EXPECT_EQ(done.page(), "acctrevive_success");

    // Once the code is sent, the password step hands a stranger no token, and
    // an empty answer from a stranger ends the session instead of binding it.
    to_code("alice", cookie);
    // At this point the code has been sent but not confirmed, and the request carries no cookie.
    // It must get the same refusal as in a confirmed session.
    Response early = post("alice", "password", {}, "");
    EXPECT_EQ(early.notice(), "token_mismatch");
    EXPECT_TRUE(early.cookies.empty());
    Response answer = post("alice", "puzzle", {}, "");
    EXPECT_EQ(answer.page(), "start");
    EXPECT_TRUE(answer.cookies.empty());
    // Code and cookie are both the ones that were issued, so the start page can only mean that the
    // session itself no longer exists.
    EXPECT_EQ(post("alice", "seccode", {{"confirm", code_for("alice")}}, cookie).page(), "start")
        << "the session is gone";
}

TEST_F(ResetRoad, UnknownNamesSeeTheSamePagesAsAKnownOne) {
    // Sends one fixed series of six requests and records page and notice of each response. The
    // list is the whole outward behaviour of a name, so two names that cannot be told apart have
    // equal lists. The series takes in a start, a wrong and an empty answer, a made-up code, a
    // resend and a password without a cookie.
    auto walk = [this](const std::string& user) {
        std::vector<std::string> seen;
        Response r = h.post(RESET, {{"user", user}});
        seen.push_back(r.page() + "/" + r.notice());
        std::string cookie = r.cookies["acctrevivecookie"];
        r = post(user, "puzzle", {{"answer", "nobody@example.invalid"}}, cookie);
        seen.push_back(r.page() + "/" + r.notice());
        cookie = r.cookies["acctrevivecookie"];
        r = post(user, "puzzle", {}, cookie);
        seen.push_back(r.page() + "/" + r.notice());
        cookie = r.cookies["acctrevivecookie"];
        r = post(user, "seccode", {{"confirm", "1234567890"}}, cookie);
        seen.push_back(r.page() + "/" + r.notice());
        cookie = r.cookies["acctrevivecookie"];
        r = post(user, "resend", {}, cookie);
        seen.push_back(r.page() + "/" + r.notice());
        r = post(user, "password", {{"password", "x"}, {"confirm", "x"}}, "");
        seen.push_back(r.page() + "/" + r.notice());
        return seen;
    };
    const auto known = walk("alice");
    EXPECT_EQ(known[0], "puzzle/puzzle");
    // The names differ in kind: an unknown account, an unknown user in a known domain, an unknown
    // domain, a demonstration account and root. Each one must match alice step by step, because a
    // single different notice would reveal which names exist.
    for (const char* other : {"nosuchuser", "nosuch@alice.test", "someone@unhosted.example", "dave", "root"})
        EXPECT_EQ(walk(other), known) << other;
    EXPECT_TRUE(h.notices().empty()) << "wrong answers send nothing";

    // Unknown names live under pseudonyms that never hold what was typed.
    for (const auto& e : fs::directory_iterator(h.fx.path("/var/orvane/acctrevive/reset")))
        EXPECT_EQ(e.path().filename().string().find("nosuch"), std::string::npos);
}

// What the sub-account store answers decides the page: a service of the
// record's own naming is listed, one the page does not know is skipped, a
// failed edit shows the failure page; an exception that no step catches
// still ends in a page.
TEST_F(ResetRoad, WhatTheChangeAnswersAndEscapedExceptions) {
    h.fx.mkdir("/var/orvane/logs");
    // Reads the file anew on each call, since every request may have added lines from its own
    // process.
    const auto log = [this] {
        std::ifstream in(h.fx.path("/var/orvane/logs/error_log"));
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // Runs a whole reset up to the password step and returns the response to that step. A missing
    // cookie after the code step makes `at` throw, so a failure on the way does not pass for the
    // result under test.
    const auto change = [this](const std::string& user, const std::map<std::string, std::string>& extra = {}) {
        std::string cookie;
        to_code(user, cookie, extra);
        auto form = extra;
        form["confirm"] = code_for(user);
        cookie = post(user, "seccode", form, cookie).cookies.at("acctrevivecookie");
        form = extra;
        form["password"] = form["confirm"] = "Sunny-Orchard-42";
        return post(user, "password", form, cookie);
    };
    // Keeps the hooks of SetUp, so that the last part of the test can return to them and replace
    // the challenge alone.
    const H::Hooks plain = H::get();
    H::Hooks hooks = plain;
    hooks.edit_subaccount_password = [](const std::string&, const std::string&, const std::string&, const std::string&) {
        H::SubaccountEdit e;
        e.services = {{"filedav", {{"enabled", 1}}}, {"gopher", {{"enabled", 1}}}};
        return e;
    };
    H::set(hooks);
    Response listed = change("bob@alice.test");
    EXPECT_EQ(listed.page(), "acctrevive_success");
    // The closing list tag right after WebDAV shows that nothing follows it: "gopher" is enabled,
    // but the page has no label for it and mentions it only in the log.
    EXPECT_TRUE(listed.has("<li>Sub-account</li>\n<li>WebDAV file access</li>\n</ul>")) << listed.body;
    EXPECT_NE(log().find("skips an unknown service “gopher”"), std::string::npos);

    // The return type is written out because the body only throws; without it the lambda would be
    // deduced to return void and would not fit the hook.
    hooks.edit_subaccount_password = [](const std::string&, const std::string&, const std::string&,
                                        const std::string&) -> H::SubaccountEdit {
        throw std::runtime_error("the store is locked");
    };
    H::set(hooks);
    const std::size_t sent = h.notices().size();
    Response failed = change("bob@alice.test");
    EXPECT_EQ(failed.page(), "acctrevive_failure");
    // A failed change ends the session too, so another attempt has to begin with a new challenge
    // and code.
    EXPECT_FALSE(fs::exists(h.fx.path("/var/orvane/acctrevive/reset/bob@alice.test")));
    // For a team user there are two changes, and here the first succeeds and the second fails. The
    // page reports the failure, and the log records which half was done.
    Response team = change("carol@alice.test", {{"account_type", "team_user"}});
    EXPECT_EQ(team.page(), "acctrevive_failure") << "the team password alone is no success";
    EXPECT_NE(log().find("team password of “carol@alice.test” was changed, but its sub-account could not be"),
              std::string::npos);
    EXPECT_EQ(h.notices().size(), sent + 2) << "two codes, and no password-changed notice";
    EXPECT_EQ(log().find("Sunny-Orchard"), std::string::npos) << "no password in the log";

    hooks = plain;
    hooks.make_challenge = [](const std::string&, bool) -> H::Challenge { throw std::runtime_error("no salt"); };
    H::set(hooks);
    // The challenge is already made at the first request, so this exception is thrown before there
    // is a page to show. The response must still be complete, with headers and the failure page.
    Response escaped = h.post(RESET, {{"user", "alice"}});
    EXPECT_EQ(escaped.page(), "acctrevive_failure");
    EXPECT_NE(escaped.headers.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
    EXPECT_NE(log().find("no salt"), std::string::npos);
}

TEST_F(ResetRoad, RefusedAccountsAndSuspendedOwnersGetNoCode) {
    std::string cookie;
    // The right answer brings dave to the same page as everyone else. The refusal shows only in
    // the spool, which stays empty.
    Response demo = to_code("dave", cookie);
    EXPECT_EQ(demo.page(), "confirm") << "a demonstration account sees the same page";
    EXPECT_TRUE(h.notices().empty());

    // The suspended page appears only in response to the code step, after the start and the answer
    // have gone through, and the session is removed with it.
    to_code("erin", cookie);
    Response suspended = post("erin", "seccode", {{"confirm", code_for("erin")}}, cookie);
    EXPECT_EQ(suspended.page(), "suspended");
    EXPECT_FALSE(fs::exists(h.fx.path("/var/orvane/acctrevive/reset/erin")));
}

// Reaches the limits for wrong answers, wrong codes, resends and starts one after the other on the
// same account. Each part opens its own session, since reaching a limit ends the one before.
TEST_F(ResetRoad, LimitsEndTheSession) {
    std::string cookie = h.post(RESET, {{"user", "alice"}}).cookies["acctrevivecookie"];
    Response r;
    // The third wrong answer is the one that ends the session: the loop leaves its response in
    // `r`, and the session file is gone afterwards.
    for (int i = 0; i < 3; ++i) {
        r = post("alice", "puzzle", {{"answer", "wrong@example.net"}}, cookie);
        cookie = r.cookies["acctrevivecookie"];
    }
    EXPECT_EQ(r.notice(), "too_many_puzzle");
    EXPECT_FALSE(fs::exists(h.fx.path("/var/orvane/acctrevive/reset/alice")));

    to_code("alice", cookie);
    // All three wrong codes are sent with one cookie; the third response reports the limit.
    for (int i = 0; i < 3; ++i) r = post("alice", "seccode", {{"confirm", "0000000000"}}, cookie);
    EXPECT_EQ(r.notice(), "too_many_seccode");

    to_code("alice", cookie);
    // Three resends are granted, each handing out the token for the next one, and the fourth is
    // refused.
    for (int i = 0; i < 3; ++i) {
        r = post("alice", "resend", {}, cookie);
        EXPECT_EQ(r.notice(), "code_resent");
        cookie = r.cookies["acctrevivecookie"];
    }
    EXPECT_EQ(post("alice", "resend", {}, cookie).notice(), "too_many_requests");
    // The last two notices both come from resends, so comparing their codes shows that a resend
    // does not replace a code the visitor may already have received.
    const auto notices = h.notices();
    EXPECT_EQ(PageHarness::arg(notices.back(), "seccode"), PageHarness::arg(notices[notices.size() - 2], "seccode"))
        << "a resend sends the same code";

    for (int i = 0; i < 4; ++i) h.post(RESET, {{"user", "alice"}});
    EXPECT_EQ(h.post(RESET, {{"user", "alice"}}).notice(), "too_many_requests") << "the seventh start in an hour";
}

TEST_F(ResetRoad, SwitchesAndEntryPoints) {
    // The page looks at the path it was called by: a name that is not one of its entry points gets
    // the disabled page even though the feature is switched on.
    EXPECT_EQ(h.post("elsewhere", {{"user", "alice"}}).page(), "disabled");
    EXPECT_EQ(h.post(RESET, {}).notice(), "welcome");
    // Without any field the visitor is greeted; with the start form submitted but no user, the
    // greeting is left out.
    EXPECT_EQ(h.post(RESET, {{"start", "1"}}).notice(), "");
    // The two switches are independent: acctrevive governs panel accounts and acctrevive_sub
    // governs sub-accounts, so bob still gets his puzzle while alice is turned away. Each call to
    // settings starts from the defaults, which is why the next one has to name acctrevive again.
    h.settings({{"acctrevive", "0"}});
    EXPECT_EQ(h.post(RESET, {{"user", "alice"}}).page(), "disabled");
    EXPECT_EQ(h.post(RESET, {{"user", "bob@alice.test"}}).page(), "puzzle");
    h.settings({{"acctrevive", "0"}, {"acctrevive_sub", "0"}});
    EXPECT_EQ(h.post(RESET, {{"user", "bob@alice.test"}}).page(), "disabled");
}

TEST_F(ResetRoad, MalformedNamesAndResponseHeaders) {
    EXPECT_EQ(h.post(RESET, {{"user", "bad name@@alice.test"}}).notice(), "lookup_invalid");
    // The literal is split because a hex escape takes in every hex digit that follows: in one
    // piece, "c" and "e" would belong to the escape instead of the name.
    Response ctl = h.post(RESET, {{"user", "ali\x01""ce"}});
    EXPECT_EQ(ctl.page(), "puzzle") << "a name with control characters counts as unknown";
    // The slashes and dots must not reach the file system as a path. The name is handled as an
    // unknown one, and no session file carries any part of it.
    Response slashes = h.post(RESET, {{"user", "../../etc/passwd"}});
    EXPECT_EQ(slashes.page(), "puzzle");
    for (const auto& e : fs::directory_iterator(h.fx.path("/var/orvane/acctrevive/reset")))
        EXPECT_EQ(e.path().filename().string().find("passwd"), std::string::npos);

    Response plain = h.post(RESET, {{"user", "alice"}});
    for (const char* line : base::acctrevive::STANDARD_HEADERS) EXPECT_NE(plain.headers.find(line), std::string::npos);
    EXPECT_NE(plain.headers.find("HttpOnly; Path=/; SameSite="), std::string::npos);
    // The harness sends SERVER_PORT 443 with every request, so the port alone does not make the
    // cookie Secure; it takes the HTTPS variable, which the next request sets.
    EXPECT_EQ(plain.headers.find("Secure"), std::string::npos);
    Response secure = h.post(RESET, {{"user", "alice"}}, "", {{"HTTPS", "on"}});
    EXPECT_NE(secure.headers.find("; Secure; SameSite="), std::string::npos);

    // The typed name may come back in the page, so its markup must not arrive there unescaped.
    Response xss = h.post(RESET, {{"user", "<script>x</script>@alice.test"}});
    EXPECT_FALSE(xss.has("<script>x"));
}

TEST_F(ResetRoad, PagesComeFromTheLoginThemeAndItsDocuments) {
    const std::string theme = "/usr/local/orvane/base/unprotected/login/";
    Response start = h.post(RESET, {});
    EXPECT_EQ(start.page(), "start");
    struct stat st {};
    ASSERT_EQ(stat(h.fx.path("/var/orvane/template_compiles/unauthenticated").c_str(), &st), 0)
        << "compiled templates are kept";
    // The directory is readable and writable for its owner alone, since what lies in it is used
    // again by later requests.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A login theme's own page template is preferred to the shipped one.
    h.fx.mkdir(theme + "midnight");
    // The template puts its own word in front of the page name, so data-page reveals which
    // template was used: "midnight-start" for this one, plain "start" for the shipped one. A theme
    // that does not exist falls back to the shipped template.
    h.fx.write(theme + "midnight/acctrevive.tmpl", "<main data-page=\"midnight-[% page_to_show | html %]\"></main>");
    EXPECT_EQ(h.post(RESET, {}, "", {{"QUERY_STRING", "login_theme=midnight"}}).page(), "midnight-start");
    EXPECT_EQ(h.post(RESET, {}, "", {{"QUERY_STRING", "login_theme=nosuchtheme"}}).page(), "start");

    // Without a template the theme documents stand in, revision marks
    // replaced by revision URLs.
    fs::remove(h.fx.path("/usr/local/orvane/base/templates/acctrevive.tmpl"));
    // The theme's own template from above is still there, but this request names no theme, so with
    // the shipped template removed only the theme documents are left.
    start = h.post(RESET, {});
    EXPECT_TRUE(start.has("id=\"start_form\"")) << start.body;
    const auto css = start.body.find("/unprotected/login/lantern/acctrevive.css\"");
    ASSERT_NE(css, std::string::npos) << start.body;
    // Searches backwards from the stylesheet's path to find the link it belongs to. The text
    // searched for is 13 characters long, so the substring below is exactly what stands between
    // "ovrev_" and the path, and it may hold digits only.
    const auto href = start.body.rfind("href=\"/ovrev_", css);
    ASSERT_NE(href, std::string::npos);
    EXPECT_EQ(start.body.substr(href + 13, css - href - 13).find_first_not_of("0123456789"), std::string::npos);
    EXPECT_FALSE(start.has("%MagicRevision"));
    Response puzzle = h.post(RESET, {{"user", "alice"}});
    EXPECT_TRUE(puzzle.body.empty()) << "the puzzle page has no fallback";
    // The step itself was carried out before the page was put together: the session cookie is set
    // although there is no body to show.
    EXPECT_NE(puzzle.headers.find("Set-Cookie"), std::string::npos);
}

}  // namespace

namespace {

constexpr const char* INVITE = "invitation";

// Prepares the second entry point, where an invited user sets a first password. The hooks know bob
// and nobody as sub-accounts of alice; other names, such as ghost, have no record. No challenge is
// installed because an invitation asks for none: its token takes the place of the answer and the
// code.
class InvitationRoad : public ::testing::Test {
protected:
    void SetUp() override {
        h.fx.add_user(orvane_test::AccountsFixture::User::named("alice", 5001, "alice.test"));
        H::Hooks hooks;
        hooks.subaccount_guid = [](const std::string& owner, const std::string& local, const std::string&) {
            return owner == "alice" && (local == "bob" || local == "nobody") ? std::string("GUID-" + local)
                                                                               : std::string();
        };
        hooks.edit_subaccount_password = [](const std::string&, const std::string&, const std::string&,
                                            const std::string&) {
            H::SubaccountEdit e;
            e.services = {{"email", {{"enabled", 1}}}};
            return e;
        };
        H::set(hooks);
        Orvane::Team::ConfigFile::add_team_user("alice", "carol", {{"contact_email", "carol@example.org"}});
    }
    // The invitation as the invitation helper leaves it.
    void invite(const std::string& user, const std::string& token, const std::string& stored_user,
                const char* dir = base::acctrevive::INVITE_STORAGE_PATH) {
        // Writes the session through the hook and the file naming that the page uses, so it lies
        // exactly where the page will look for it. `stored_user` is separate from `user` so that a
        // test can leave an invitation whose content belongs to another name.
        h.fx.mkdir("/var/orvane/acctrevive", 0700);
        h.fx.mkdir(dir, 0700);
        auto s = H::get().open_session(h.fx.path(dir) + "/" + base::acctrevive::session_file_name(user), 0);
        s->set_data({{"invite_cookie", token}, {"user", stored_user}});
        s->save_session();
    }
    PageHarness h;
};

TEST_F(InvitationRoad, LinkThenPasswordSetsTheFirstPassword) {
    invite("bob@alice.test", "TOKEN-0123456789", "bob@alice.test");
    // The token from the link is sent as the form field "cookie". It is good for opening the page
    // only: the response sets a different token as the real cookie, and the password step depends
    // on that one.
    Response link = h.post(INVITE, {{"user", "bob@alice.test"}, {"cookie", "TOKEN-0123456789"}});
    ASSERT_EQ(link.page(), "invitation_password");
    EXPECT_EQ(link.notice(), "invite_welcome");
    const std::string cookie = link.cookies.at("invitationcookie");
    EXPECT_NE(cookie, "TOKEN-0123456789");

    Response differ = h.post(INVITE, {{"user", "bob@alice.test"}, {"action", "password"}, {"password", "a"}, {"confirm", "b"}},
                             "invitationcookie=" + cookie);
    EXPECT_TRUE(differ.has("id=\"password_mismatch\""));
    // A mismatch does not use up the invitation. The response carries the token for another
    // attempt, which then succeeds.
    const std::string next = differ.cookies.at("invitationcookie");
    Response done = h.post(INVITE, {{"user", "bob@alice.test"}, {"action", "password"}, {"password", "Sunny-Orchard-42"},
                                    {"confirm", "Sunny-Orchard-42"}},
                           "invitationcookie=" + next);
    EXPECT_EQ(done.page(), "invitation_success");
    EXPECT_TRUE(done.has("<li>Email</li>"));
    // With the stored invitation gone, the link cannot set a password a second time.
    EXPECT_FALSE(fs::exists(h.fx.path("/var/orvane/acctrevive/invite/bob@alice.test")));
    EXPECT_EQ(h.notices().back()["class"], "AccountRecovery::PasswordChanged");
}

TEST_F(InvitationRoad, RefusalsGiveTheInvalidInvitationPage) {
    invite("bob@alice.test", "TOKEN-0123456789", "bob@alice.test");
    // This invitation is stored with an empty token. A request with an empty cookie equals it
    // character by character and still has to be refused.
    invite("nobody@alice.test", "", "nobody@alice.test");
    // The cases are, in order: a wrong token, an empty token against the empty stored one, a name
    // without an invitation, the password step without a cookie, and an unknown action. They all
    // must end on the same page with the same reason, so the answer does not tell which check
    // failed.
    struct Case {
        std::map<std::string, std::string> form;
        std::string cookie;
        std::string reason;
    } cases[] = {
        {{{"user", "bob@alice.test"}, {"cookie", "TOKEN-9999999999"}}, "", "invite_invalid"},
        {{{"user", "nobody@alice.test"}, {"cookie", ""}}, "", "invite_invalid"},
        {{{"user", "ghost@alice.test"}, {"cookie", "TOKEN-0123456789"}}, "", "invite_invalid"},
        {{{"user", "bob@alice.test"}, {"action", "password"}, {"password", "x1"}, {"confirm", "x1"}}, "", "invite_invalid"},
        {{{"user", "bob@alice.test"}, {"action", "other"}}, "", "invite_invalid"},
    };
    for (const auto& c : cases) {
        Response r = h.post(INVITE, c.form, c.cookie);
        EXPECT_EQ(r.page(), "invitation_failure") << c.form.at("user");
        EXPECT_TRUE(r.has("id=\"failure_" + c.reason + "\"")) << c.form.at("user");
    }
    // The wrong token in the first case already counted as an opening for bob. These two make
    // three, so the next one is refused although its token is right.
    for (int i = 0; i < 2; ++i) h.post(INVITE, {{"user", "bob@alice.test"}, {"cookie", "TOKEN-0123456789"}});
    EXPECT_TRUE(h.post(INVITE, {{"user", "bob@alice.test"}, {"cookie", "TOKEN-0123456789"}}).has("failure_too_many"))
        << "the fourth opening within an hour";

    h.settings({{"invite_sub", "0"}});
    EXPECT_EQ(h.post(INVITE, {{"user", "bob@alice.test"}}).page(), "disabled");
}

TEST_F(InvitationRoad, TeamUserAndAForeignName) {
    // The invitation of a team user lies in the team directory, which the page searches only when
    // the form says account_type team_user; hence the field goes along with both steps.
    invite("carol@alice.test", "TEAM-0123456789", "carol@alice.test", base::acctrevive::TEAM_STORAGE_PATH);
    const std::map<std::string, std::string> team = {{"account_type", "team_user"}};
    auto form = team;
    form["user"] = "carol@alice.test";
    form["cookie"] = "TEAM-0123456789";
    Response link = h.post(INVITE, form);
    ASSERT_EQ(link.page(), "invitation_password");
    EXPECT_TRUE(link.has("name=\"account_type\" value=\"team_user\"")) << "the form carries the account kind";
    form = team;
    form["user"] = "carol@alice.test";
    form["action"] = "password";
    form["password"] = form["confirm"] = "Sunny-Orchard-42";
    Response done = h.post(INVITE, form, "invitationcookie=" + link.cookies.at("invitationcookie"));
    EXPECT_EQ(done.page(), "invitation_success");
    EXPECT_TRUE(done.has("<li>Control Panel</li>"));

    // An invitation stored for another name changes nothing.
    invite("bob@alice.test", "TOKEN-0123456789", "mallory@alice.test");
    // Opening the link succeeds, since the token matches. The stored name is compared only when a
    // password is to be set, and that step refuses.
    Response other = h.post(INVITE, {{"user", "bob@alice.test"}, {"cookie", "TOKEN-0123456789"}});
    ASSERT_EQ(other.page(), "invitation_password");
    Response refused = h.post(INVITE, {{"user", "bob@alice.test"}, {"action", "password"}, {"password", "Sunny-Orchard-42"},
                                       {"confirm", "Sunny-Orchard-42"}},
                              "invitationcookie=" + other.cookies.at("invitationcookie"));
    EXPECT_EQ(refused.page(), "invitation_failure");
}

}  // namespace

namespace {

TEST_F(InvitationRoad, TheInvitationHelperMakesWhatTheRoadReads) {
    h.fx.add_user(orvane_test::AccountsFixture::User::named("mallory", 5009, "mallory.test"));
    Orvane::Wrapd::Request req;
    req.data = nlohmann::json::array({nlohmann::json::object(), nlohmann::json::array({"bob@alice.test"})});
    // The caller is known by the user id of the connection, not by anything in the request. 5009
    // is mallory, while the address in the request belongs to alice.
    req.peer_uid = 5009;
    EXPECT_TRUE(Orvane::Invite::Helpers::create(req).answer.dump().find("does not own") != std::string::npos)
        << "another account cannot invite into alice's domain";

    // The invitation as the panel makes it: create_user as alice, through
    // the wrapper service.
    Orvane::Invite::Helpers::register_handlers();
    orvane_test::WrapdFixture wrapd;
    wrapd.start();
    // Only a bool comes back from here, so an exception is printed before it is turned into false;
    // otherwise the assertion below would fail without a reason.
    const bool created = orvane_test::AccountsFixture::run_as(5001, 5001, [] {
        try {
            Orvane::initcp("alice");
            Orvane::UserManager::create_user({{"username", "bob"}, {"domain", "alice.test"}, {"send_invite", 1}});
            return true;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "create_user: %s\n", e.what());
            return false;
        }
    });
    ASSERT_TRUE(created);
    struct stat st {};
    ASSERT_EQ(stat(h.fx.path("/var/orvane/acctrevive/invite/bob@alice.test").c_str(), &st), 0);
    // The file holds the token in use, so only its owner may read it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const auto spooled = h.notices().back();
    EXPECT_EQ(spooled["class"], "UserManager::Invite");
    const std::string token = PageHarness::arg(spooled, "token");
    EXPECT_EQ(token.size(), 16u);
    // The "@" of the address is encoded as %40, as the name stands in a query string. The link and
    // the notice carry the same token of 16 characters, and the request below shows that the page
    // accepts it.
    EXPECT_EQ(PageHarness::arg(spooled, "link"), "/invitation?user=bob%40alice.test&cookie=" + token);
    Response link = h.post(INVITE, {{"user", "bob@alice.test"}, {"cookie", token}});
    EXPECT_EQ(link.page(), "invitation_password");
}

TEST_F(ResetRoad, AWeakPasswordIsRefusedBeforeAnythingChanges) {
    h.settings({{"minpwstrength", "90"}});
    std::string cookie;
    to_code("alice", cookie);
    Response set = post("alice", "seccode", {{"confirm", code_for("alice")}}, cookie);
    ASSERT_EQ(set.page(), "acctrevive_password");
    EXPECT_TRUE(set.has("at least 90")) << "the page shows the required strength";
    cookie = set.cookies.at("acctrevivecookie");
    Response weak = post("alice", "password", {{"password", "abc"}, {"confirm", "abc"}}, cookie);
    EXPECT_EQ(weak.notice(), "password_weak");
    // The cookie is compared for equality because a refused password should cost nothing: the
    // strong one below is sent with the same token and goes through.
    EXPECT_EQ(weak.cookies.at("acctrevivecookie"), cookie) << "session and token are kept";
    EXPECT_EQ(h.shadow_field("alice"), "$6$old$oldhash");
    Response strong = post("alice", "password", {{"password", "Vq7#pL2!xR9@mW4$zT6&"}, {"confirm", "Vq7#pL2!xR9@mW4$zT6&"}},
                           cookie);
    EXPECT_EQ(strong.page(), "acctrevive_success");
}

// A sub-account reset on the owner's own sub-account store and mail files:
// only the contact challenge is a stand-in.
class SubAccountReset : public ::testing::Test {
protected:
    // Replaces the challenge hook only, so looking up bob and changing his password take the
    // page's own way through the wrapper service. That service must be running before create_user
    // is called, as the mailbox is made through it. A fatal failure in SetUp keeps the test body
    // from running on a missing account.
    void SetUp() override {
        h.fx.add_user(orvane_test::AccountsFixture::User::named("alice", 5001, "alice.test"));
        H::Hooks hooks;
        hooks.make_challenge = [](const std::string&, bool) {
            H::Challenge c;
            c.fake = false;
            c.obscured = obscure(CONTACTS.at("bob@alice.test"));
            c.verify = [](const std::string& answer) { return answer == CONTACTS.at("bob@alice.test"); };
            return c;
        };
        H::set(hooks);
        Orvane::Wrapd::MailAccountHandlers::register_handlers();
        wrapd.start();
        ASSERT_TRUE(as_alice([] {
            Orvane::UserManager::create_user({{"username", "bob"},
                                              {"domain", "alice.test"},
                                              {"password", "Old-Orchard-17"},
                                              {"services", {{"email", {{"enabled", 1}, {"quota", 100}}}}}});
            return true;
        }));
    }
    // Runs `fn` with alice's user id and turns an exception into false after printing it, so the
    // caller has one result to check.
    static bool as_alice(const std::function<bool()>& fn) {
        return orvane_test::AccountsFixture::run_as(5001, 5001, [&] {
            try {
                return fn();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "unexpected exception: %s\n", e.what());
                return false;
            }
        });
    }
    // True only when the call itself worked and the password matched. False can therefore mean
    // either, which is why the test first confirms that the old password verifies.
    static bool mail_verifies(const std::string& password) {
        return as_alice([&] {
            auto r = Orvane::API::execute("Email", "verify_password",
                                          {{"email", "bob@alice.test"}, {"password", password}});
            return r.status() && r.data() == 1;
        });
    }
    Response post(const std::map<std::string, std::string>& form, const std::string& cookie = {}) {
        auto f = form;
        f["user"] = "bob@alice.test";
        return h.post(RESET, f, cookie.empty() ? "" : "acctrevivecookie=" + cookie);
    }

    PageHarness h;
    // Declared after the harness and so destroyed before it: the service ends while its
    // installation is still there.
    orvane_test::WrapdFixture wrapd;
};

TEST_F(SubAccountReset, TheNewPasswordIsTheMailAccountsToo) {
    ASSERT_TRUE(mail_verifies("Old-Orchard-17"));
    Response start = post({});
    Response code = post({{"action", "puzzle"}, {"answer", CONTACTS.at("bob@alice.test")}},
                         start.cookies.at("acctrevivecookie"));
    // bob is the only user with a code in this installation, so the last code found is his and
    // needs no filter by name.
    std::string seccode;
    for (const auto& n : h.notices())
        if (!PageHarness::arg(n, "seccode").empty()) seccode = PageHarness::arg(n, "seccode");
    ASSERT_FALSE(seccode.empty()) << code.notice();
    Response set = post({{"action", "seccode"}, {"confirm", seccode}}, code.cookies.at("acctrevivecookie"));
    Response done = post({{"action", "password"}, {"password", "Sunny-Orchard-42"}, {"confirm", "Sunny-Orchard-42"}},
                         set.cookies.at("acctrevivecookie"));
    ASSERT_EQ(done.page(), "acctrevive_success") << done.body;
    EXPECT_TRUE(done.has("<li>Email</li>"));
    EXPECT_TRUE(mail_verifies("Sunny-Orchard-42"));
    // The new password verified just before, so this false is a real refusal: the old password was
    // replaced, not joined by a second one.
    EXPECT_FALSE(mail_verifies("Old-Orchard-17"));
}

}  // namespace
