/*
 * Covers the autoresponder calls of the mail API, from saving a responder to reading, listing and
 * deleting it. A responder consists of a message file, a settings file ending in .json beside it,
 * and a pipe among the destinations of its address in the domain's alias file. Tests go through
 * the API and then look at those files, or plant files of their own first to see how they are
 * read. Settings files keep the interval in seconds while the API speaks in hours, so expected
 * values differ by a factor of 3600. Failure tests take copies beforehand and compare them
 * afterwards.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Orvane/API/Email.hpp"
#include "Orvane/API/Email/Autoresponders.hpp"
#include "Orvane/AcctUtils/Files.hpp"
#include "Orvane/Locale/Utils/Charmap.hpp"
#include "platform/Orvane/Email/Aliases.hpp"
#include "tests/Orvane/API/MailFixture.hpp"

namespace {

using orvane_test::MailFixture;
using orvane_test::exim_lookup;
using json = nlohmann::json;
namespace E = Orvane::API::Email;

// A set, so neither the order of the destinations on the alias line nor a repeated one affects a
// comparison.
std::set<std::string> destinations(const std::string& file, const std::string& key) {
    std::set<std::string> out;
    for (auto& d : Orvane::Email::Aliases::split_destinations(exim_lookup(file, key))) out.insert(d);
    return out;
}

// The quotes are part of the destination, since the command contains spaces. The path uses the
// bare HOME constant, not m.home(), through which the tests reach the files.
std::string pipe_to_responder(const std::string& address) {
    return "\"|" + std::string(E::AUTORESPOND_PROGRAM) + " " + address + " " + MailFixture::HOME + "/.autorespond\"";
}

class Autoresponders : public ::testing::Test {
protected:
    void SetUp() override {
        m.fx().mkdir(Orvane::AcctUtils::Files::VALIASES_DIR, 0755);
        [[maybe_unused]] int rc = ::chown(m.fx().path(Orvane::AcctUtils::Files::VALIASES_DIR).c_str(),
                                          MailFixture::UID, MailFixture::UID);
        // Each domain starts with an empty alias file owned by the account, so a test sees just
        // the destinations it added itself.
        for (const char* d : {"bob.example", "two.example", "three.example"}) {
            m.fx().write(std::string(Orvane::AcctUtils::Files::VALIASES_DIR) + "/" + d, "", 0640);
            rc = ::chown(aliases(d).c_str(), MailFixture::UID, MailFixture::UID);
        }
        m.fx().write("/var/orvane/orvane.config", "", 0644);
    }
    // A path for direct file access. The fixture's own write and mkdir take the path without its
    // root, as in SetUp.
    std::string aliases(const std::string& domain) {
        return m.fx().path(Orvane::AcctUtils::Files::VALIASES_DIR) + "/" + domain;
    }
    std::string dir() { return m.home() + "/.autorespond"; }
    std::string in_dir(const std::string& name) { return dir() + "/" + name; }
    bool exists(const std::string& path) { return std::filesystem::exists(path); }
    // A file of the account, written as bob would.
    void own_file(const std::string& path, const std::string& content) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
        [[maybe_unused]] int rc = ::chown(path.c_str(), MailFixture::UID, MailFixture::UID);
        // The directory is handed over too, so that calls made as the account can create and
        // remove files in it. Directories further up keep their owner.
        rc = ::chown(std::filesystem::path(path).parent_path().c_str(), MailFixture::UID, MailFixture::UID);
    }
    // Supplies two.example when no domain is given. A test that needs the domain to be absent has
    // to use m.call directly, as the webmail part of the listing test does.
    json add(json args) {
        if (!args.contains("domain")) args["domain"] = "two.example";
        return m.call("add_auto_responder", args);
    }
    json get(const std::string& email, const json& extra = json::object()) {
        json args = extra;
        // Set last, so it replaces an address that `extra` might carry.
        args["email"] = email;
        return m.call("get_auto_responder", args);
    }
    MailFixture m;
};

TEST_F(Autoresponders, AddHooksTheResponderInAndDeleteTakesItOut) {
    // A forwarder on the same address comes first, so adding the responder has to extend the
    // existing destinations and deleting it has to leave this one in place.
    ASSERT_EQ(m.call("add_forwarder", {{"domain", "two.example"},
                                       {"email", "sales"},
                                       {"fwdopt", "fwd"},
                                       {"fwdemail", "a@far.example"}})["status"],
              1);
    auto r = add({{"email", "sales"},
                  {"from", "Sales \"Team\""},
                  {"subject", "Out of office"},
                  {"body", "Back on Monday.\n\n\n"},
                  {"interval", 24},
                  {"start", 1700000000}});
    ASSERT_EQ(r["status"], 1) << r.dump();

    // The quotes inside the name are dropped, as the name is itself quoted in the header, and the
    // three trailing newlines of the body shrink to one.
    EXPECT_EQ(m.read(in_dir("sales@two.example")),
              "From: \"Sales Team\" <sales@two.example>\n"
              "Content-Type: text/plain; charset=utf-8\n"
              "Subject: Out of office\n"
              "\n"
              "Back on Monday.\n");
    // 24 hours are stored as 86400 seconds, and the `stop` that was not given as null.
    EXPECT_EQ(json::parse(m.read(in_dir("sales@two.example.json"))),
              json::parse(R"({"interval":86400,"start":1700000000,"stop":null})"));
    struct stat st {};
    ASSERT_EQ(::stat(in_dir("sales@two.example").c_str(), &st), 0);
    // Readable and writable by the owner alone, who must be the account and not the user running
    // the test.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, MailFixture::UID);
    EXPECT_EQ(destinations(aliases("two.example"), "sales@two.example"),
              (std::set<std::string>{"a@far.example", pipe_to_responder("sales@two.example")}));

    r = get("sales@two.example");
    ASSERT_EQ(r["status"], 1) << r.dump();
    // The interval is back in hours, 86400 / 3600 = 24, and the unset `stop` is left out instead
    // of appearing as null.
    EXPECT_EQ(r["data"], json::parse(R"({"from":"Sales Team","subject":"Out of office","body":"Back on Monday.\n",
        "is_html":0,"charset":"utf-8","interval":24,"start":1700000000})"));
    r = m.call("list_auto_responders", json::object());
    EXPECT_EQ(r["data"], json::parse(R"([{"email":"sales@two.example","subject":"Out of office"}])"));
    EXPECT_EQ(m.call("count_auto_responders", json::object())["data"], 1);
    // The pipe is the system's own: the forwarder listing does not show it.
    r = m.call("list_forwarders", {{"domain", "two.example"}});
    ASSERT_EQ(r["data"].size(), 1u) << r.dump();
    EXPECT_EQ(r["data"][0]["forward"], "a@far.example");

    // The domain in any case names the same responder.
    r = m.call("delete_auto_responder", {{"email", "sales@Two.Example"}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    // The pipe is gone from the alias line but the forwarder stays.
    EXPECT_EQ(destinations(aliases("two.example"), "sales@two.example"), (std::set<std::string>{"a@far.example"}));
    EXPECT_FALSE(exists(in_dir("sales@two.example")));
    EXPECT_FALSE(exists(in_dir("sales@two.example.json")));
    EXPECT_EQ(m.call("list_auto_responders", json::object())["data"], json::array());
}

TEST_F(Autoresponders, IntervalIsKeptUnlessGiven) {
    // Nothing stored yet: the defaults.
    auto r = get("new@two.example");
    // Asking for an address without a responder succeeds and gives defaults, not an error.
    ASSERT_EQ(r["status"], 1) << r.dump();
    EXPECT_EQ(r["data"]["charset"], "utf-8");
    EXPECT_EQ(r["data"]["interval"], 8);

    ASSERT_EQ(add({{"email", "new"}, {"subject", "s"}, {"body", "b"}})["status"], 1);
    EXPECT_EQ(get("new@two.example")["data"]["interval"], 8);
    ASSERT_EQ(add({{"email", "new"}, {"subject", "s"}, {"body", "b"}, {"interval", "2"}})["status"], 1);
    // An empty interval counts as not given: the 2 hours saved before stay while the subject
    // changes.
    ASSERT_EQ(add({{"email", "new"}, {"subject", "t"}, {"body", "b"}, {"interval", ""}})["status"], 1);
    r = get("new@two.example");
    EXPECT_EQ(r["data"]["interval"], 2);
    EXPECT_EQ(r["data"]["subject"], "t");

    // An older settings file is read when there is no .json one, and goes
    // once the responder is saved again.
    own_file(in_dir("old@two.example"), "From: <old@two.example>\nSubject: old\n\nbody\n");
    // Two interval lines: the first one wins, since 10800 seconds give the 3 hours expected below,
    // where the second would give 1.
    own_file(in_dir("old@two.example.conf"), "name=x\ninterval=10800\ninterval=3600\n");
    EXPECT_EQ(get("old@two.example")["data"]["interval"], 3);
    // Saved without an interval, so the 10800 seconds have to be carried over from the .conf file
    // into the new .json file before the old one goes.
    ASSERT_EQ(add({{"email", "old"}, {"subject", "old"}, {"body", "body"}})["status"], 1);
    EXPECT_FALSE(exists(in_dir("old@two.example.conf")));
    EXPECT_EQ(json::parse(m.read(in_dir("old@two.example.json")))["interval"], 10800);

    // Bad settings change nothing.
    const std::string before = m.read(in_dir("new@two.example.json"));
    for (const json& bad : {json{{"interval", "1.5"}}, json{{"interval", "-1"}}, json{{"start", "tomorrow"}}}) {
        json args = bad;
        args["email"] = "new";
        EXPECT_EQ(add(args)["status"], 0) << bad.dump();
    }
    EXPECT_EQ(m.read(in_dir("new@two.example.json")), before);
}

TEST_F(Autoresponders, TheSettingsCacheHoldsOneAddress) {
    own_file(in_dir("a@two.example.json"), R"({"interval":3600})");
    own_file(in_dir("b@two.example.json"), R"({"interval":36000,"stop":1800000000})");
    EXPECT_TRUE(m.as_bob([&] {
        // Starts from an empty cache, so the first load has to read the file.
        E::_clear_autorespondconf_cache();
        // `ok` gathers the results; after a first mismatch the && skips the later loads.
        bool ok = E::_load_autorespond_conf_from_file("a@two.example").interval == 1;
        // The file now says 2 hours, but the next unforced load still answers 1 from the cache.
        own_file(in_dir("a@two.example.json"), R"({"interval":7200})");
        // Cached until forced, but never handed out for another address.
        ok = ok && E::_load_autorespond_conf_from_file("a@two.example").interval == 1;
        // A different address must be read from its own file: 36000 seconds give 10 hours, and the
        // missing `start` stays unset instead of becoming 0.
        const auto b = E::_load_autorespond_conf_from_file("b@two.example");
        ok = ok && b.interval == 10 && b.stop == 1800000000 && !b.start;
        // The second argument forces a fresh read, which brings in the 7200 seconds written above.
        ok = ok && E::_load_autorespond_conf_from_file("a@two.example", true).interval == 2;
        return ok;
    }));
}

TEST_F(Autoresponders, BodyIsReadBackToItsLimit) {
    std::string body;
    // 5000 lines are saved, well past what is read back.
    for (int i = 1; i <= 5000; ++i) body += "line " + std::to_string(i) + "\n";
    ASSERT_EQ(add({{"email", "long"}, {"subject", "s"}, {"body", body}})["status"], 1);
    const std::string back = get("long@two.example")["data"]["body"];
    std::string expected;
    for (int i = 1; i <= 3501; ++i) expected += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(back, expected);
}

TEST_F(Autoresponders, OtherCharacterSetsGoThroughIconv) {
    m.fx().mkdir("/usr/share/i18n/charmaps", 0755);
    // The files are empty: what they supply is the names of the two character sets.
    for (const char* n : {"UTF-8", "ISO-8859-1"}) m.fx().write(std::string("/usr/share/i18n/charmaps/") + n + ".gz", "", 0644);
    // Runs once the files are in place, so that state kept from an earlier test does not decide
    // which sets are known.
    Orvane::Locale::Utils::Charmap::_reset();

    // A message in ISO-8859-1 written elsewhere is read in UTF-8.
    own_file(in_dir("html@two.example"),
             "From: \"Caf\xc3\xa9\" <html@two.example>\n"
             "Content-Type: text/html; charset=iso-8859-1\n"
             "Subject: Caf\xe9\n"
             "\n"
             "<p>\xe9t\xe9</p>\n");
    auto r = get("html@two.example");
    ASSERT_EQ(r["status"], 1) << r.dump();
    EXPECT_EQ(r["data"]["is_html"], 1);
    EXPECT_EQ(r["data"]["charset"], "iso-8859-1");
    EXPECT_EQ(r["data"]["from"], "Caf\xc3\xa9") << "the sender's name is written and read as given";
    // The single byte 0xE9 of the file comes back as 0xC3 0xA9. The sender above is already in
    // UTF-8, and converting it as well would encode its two bytes a second time.
    EXPECT_EQ(r["data"]["subject"], "Caf\xc3\xa9");
    EXPECT_EQ(r["data"]["body"], "<p>\xc3\xa9t\xc3\xa9</p>\n");

    // Saved in ISO-8859-1, read back in UTF-8.
    r = add({{"email", "latin"}, {"subject", "\xc3\xa9t\xc3\xa9"}, {"body", "\xc3\xa0 bient\xc3\xb4t"},
             {"charset", "iso-8859-1"}, {"is_html", 1}});
    ASSERT_EQ(r["status"], 1) << r.dump();
    // On disk each accented letter is one byte, for example 0xC3 0xB4 becomes 0xF4, and the body
    // has gained the final newline it lacked.
    EXPECT_NE(m.read(in_dir("latin@two.example")).find("Subject: \xe9t\xe9\n\n\xe0 bient\xf4t\n"), std::string::npos);
    r = get("latin@two.example");
    EXPECT_EQ(r["data"]["subject"], "\xc3\xa9t\xc3\xa9");
    // The added newline is part of what is read back, so the body differs from the one sent by
    // that one character.
    EXPECT_EQ(r["data"]["body"], "\xc3\xa0 bient\xc3\xb4t\n");

    // An unknown set leaves the text as it is.
    EXPECT_TRUE(m.as_bob([] { return E::_translate_charset("\xe9", "x-unknown", "utf-8") == "\xe9"; }));
}

TEST_F(Autoresponders, HeaderInjectionAndForeignPathsAreRefused) {
    // A valid responder gives the alias file and the directory some content to compare against
    // after the refusals.
    ASSERT_EQ(add({{"email", "kept"}, {"subject", "s"}, {"body", "b"}})["status"], 1);
    const std::string alias_file = m.read(aliases("two.example"));
    // Another customer's domain, on the same server.
    const std::string foreign = std::string(Orvane::AcctUtils::Files::VALIASES_DIR) + "/other-customer.example";
    m.fx().write(foreign, "x@other-customer.example: x@far.example\n", 0644);
    // The first three put a line break into a value that ends up in a header, which would begin a
    // header of its own. The others give a malformed character set, a path in the address, a
    // domain of another customer, or an address that disagrees with the `domain` argument.
    for (const json& bad : {json{{"email", "x"}, {"subject", "Hi\nBcc: victim@far.example"}},
                            json{{"email", "x"}, {"from", "Me\r\nBcc: victim@far.example"}},
                            json{{"email", "x"}, {"charset", "utf-8\nBcc: victim@far.example"}},
                            json{{"email", "x"}, {"charset", "utf 8"}},
                            json{{"email", "../x"}},
                            json{{"email", "../x@two.example"}},
                            json{{"email", "x@other-customer.example"}},
                            json{{"email", "x"}, {"domain", "other-customer.example"}},
                            json{{"email", "x@three.example"}, {"domain", "two.example"}}}) {
        json args = bad;
        args["body"] = "b";
        auto r = add(args);
        EXPECT_EQ(r["status"], 0) << bad.dump();
        // A refusal has to say why, not just return status 0.
        EXPECT_FALSE(r["errors"].empty()) << bad.dump();
    }
    EXPECT_EQ(m.read(aliases("two.example")), alias_file);
    EXPECT_EQ(m.read(m.fx().path(foreign)), "x@other-customer.example: x@far.example\n");
    // Looks at the whole directory, so a temporary or half-written file left by a refused call
    // would show up as well.
    std::set<std::string> files;
    for (auto& e : std::filesystem::directory_iterator(dir())) files.insert(e.path().filename());
    EXPECT_EQ(files, (std::set<std::string>{"kept@two.example", "kept@two.example.json"}));

    // A file one level up is neither read nor deleted.
    own_file(m.home() + "/victim@two.example", "From: <x@two.example>\nSubject: secret\n\nsecret\n");
    for (const char* fn : {"get_auto_responder", "delete_auto_responder"}) {
        auto r = m.call(fn, {{"email", "../victim@two.example"}});
        EXPECT_EQ(r["status"], 0) << fn;
        EXPECT_EQ(r["data"].dump().find("secret"), std::string::npos) << fn;
    }
    EXPECT_TRUE(exists(m.home() + "/victim@two.example"));
}

TEST_F(Autoresponders, AFullQuotaChangesNothing) {
    ASSERT_EQ(add({{"email", "kept"}, {"subject", "s"}, {"body", "b"}})["status"], 1);
    // Both parts are copied before the limit is set: a call that changed the alias line first and
    // failed on the message afterwards would be caught by the comparison at the end.
    const std::string alias_file = m.read(aliases("two.example"));
    const std::string message = m.read(in_dir("kept@two.example"));
    // The quota probe's write fails as at a full quota.
    m.fsize_limit = 4096;
    // Saving over an existing responder and deleting it are both tried, and both must be refused
    // while the limit is in force.
    for (const auto& [fn, args] : {std::pair{"add_auto_responder", json{{"email", "kept"}, {"domain", "two.example"},
                                                                        {"subject", "new"}, {"body", "new"}}},
                                   std::pair{"delete_auto_responder", json{{"email", "kept@two.example"}}}}) {
        auto r = m.call(fn, args);
        EXPECT_EQ(r["status"], 0) << fn;
        EXPECT_FALSE(r["errors"].empty()) << fn;
    }
    m.fsize_limit = 0;
    EXPECT_EQ(m.read(aliases("two.example")), alias_file);
    EXPECT_EQ(m.read(in_dir("kept@two.example")), message);
}

TEST_F(Autoresponders, ListingFiltersAndWebmail) {
    for (const char* e : {"info@two.example", "sales@two.example", "help@three.example"}) {
        json args = {{"email", e}, {"subject", std::string("about ") + e}, {"body", "b"}};
        // The part after the "@", so that the address and the `domain` argument agree.
        args["domain"] = std::string(e).substr(std::string(e).find('@') + 1);
        ASSERT_EQ(m.call("add_auto_responder", args)["status"], 1) << e;
    }
    // Neither this name, which has no "@", nor the .lock file, whose name begins with a real
    // address, may appear in the listings below.
    own_file(in_dir("junk"), "not a responder");
    own_file(in_dir("info@two.example.lock"), "");
    // Returns a vector, not a set, so the order of the listing is checked along with its content.
    auto emails = [&](const json& args) {
        std::vector<std::string> out;
        const json r = m.call("list_auto_responders", args);
        for (const auto& rec : r["data"]) out.push_back(rec["email"]);
        return out;
    };
    // Sorted by the whole address, not by domain: "help" comes before "info" although its domain
    // sorts before two.example only by chance.
    EXPECT_EQ(emails(json::object()),
              (std::vector<std::string>{"help@three.example", "info@two.example", "sales@two.example"}));
    // The domain filter ignores case, and below it is combined with a regex that is matched
    // against the address.
    EXPECT_EQ(emails({{"domain", "Two.Example"}}), (std::vector<std::string>{"info@two.example", "sales@two.example"}));
    EXPECT_EQ(emails({{"regex", "^s"}, {"domain", "two.example"}}), (std::vector<std::string>{"sales@two.example"}));
    // An unclosed group is not a valid pattern, and has to give a failed status instead of an
    // empty list.
    EXPECT_EQ(m.call("list_auto_responders", {{"regex", "("}})["status"], 0);

    // In webmail only the logged-in address.
    m.appname = "webmail";
    m.authuser = "info@two.example";
    EXPECT_EQ(emails(json::object()), (std::vector<std::string>{"info@two.example"}));
    // The address asked for is replaced by the one logged in, so the answer is the responder of
    // info.
    EXPECT_EQ(get("sales@two.example")["data"]["subject"], "about info@two.example");
    // Sent without a domain and with another local part; the responder written is still that of
    // the logged-in address.
    ASSERT_EQ(m.call("add_auto_responder", {{"email", "sales"}, {"subject", "mine"}, {"body", "b"}})["status"], 1);
    EXPECT_NE(m.read(in_dir("info@two.example")).find("Subject: mine\n"), std::string::npos);
    // The responder of the address named in the request keeps its first subject.
    EXPECT_NE(m.read(in_dir("sales@two.example")).find("Subject: about sales"), std::string::npos);
}

}  // namespace
