// A panel account "mbx" for the filter and spam API tests: the host's nobody
// uid (the mail server's filter test only runs for a uid the host knows), the
// domains mbx.example (main) and two.example with writable domain filter
// files, and the mail account info@two.example. call() runs an API function
// as the account in a forked child; exim() runs the mail server's filter test
// on a written filter file with a message.
//
//   FilterFixture f;
//   auto r = f.call("store_filter", {{"filtername", "x"}, ...});
//   EXPECT_NE(f.exim(f.account_filter(), "Subject: hi\n\nbody\n").find("Save message to:"), npos);
#pragma once

#include "tests/support/BuiltProgram.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "Orvane/API/Email.hpp"
#include "Orvane/App.hpp"
#include "Orvane/Email/Filter.hpp"
#include "Orvane/Orvane.hpp"
#include "Orvane/SafeRun/Object.hpp"
#include "tests/support/AccountsFixture.hpp"

namespace filter_test {

using json = nlohmann::json;

inline constexpr uid_t UID = 65534;
inline constexpr const char* USER = "mbx";
inline constexpr const char* HOME = "/home/mbx";
inline constexpr const char* MAIN = "mbx.example";
inline constexpr const char* SECOND = "two.example";
inline constexpr const char* MAIL_ACCOUNT = "info@two.example";

using orvane_test::built_program;

struct FilterFixture {
    orvane_test::AccountsFixture fx;
    // "" for the panel; "webmail" with the logged-in address in authuser.
    std::string appname;
    std::string authuser;
    json ovdata{{"DNS", MAIN}, {"DOMAIN", MAIN}, {"USER", USER}};

    FilterFixture() {
        auto u = orvane_test::AccountsFixture::User::named(USER, UID, MAIN);
        u.gid = UID;
        u.domains = {SECOND};
        fx.add_user(u);
        for (const std::string d : {"", "/etc", "/mail", "/mail/two.example", "/mail/two.example/info"}) owned_dir(HOME + d);
        fx.mkdir("/var/orvane/vfilters");
        for (const std::string d : {MAIN, SECOND}) {
            fx.write("/var/orvane/vfilters/" + d, "");
            [[maybe_unused]] int rc = ::chown(fx.path("/var/orvane/vfilters/" + d).c_str(), UID, UID);
        }
        fx.mkdir("/tmp", 01777);
        Orvane::Email::Filter::FILTER_TEST_PROGRAM = built_program("eximfiltertest");
        Orvane::Email::Filter::FILTER_TEST_TIMEOUT = 20;
    }

    void owned_dir(const std::string& absolute) {
        fx.mkdir(absolute, 0751);
        [[maybe_unused]] int rc = ::chown(fx.path(absolute).c_str(), UID, UID);
    }

    // Files of the account (paths under the fixture's root).
    std::string account_filter() const { return fx.path(std::string(HOME) + "/etc/filter"); }
    std::string account_store() const { return account_filter() + ".yaml"; }
    std::string mail_account_filter() const { return fx.path(std::string(HOME) + "/mail/two.example/info/filter"); }
    std::string mail_account_store() const { return mail_account_filter() + ".yaml"; }
    std::string domain_filter(const std::string& domain) const { return fx.path("/var/orvane/vfilters/" + domain); }

    static std::string read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static bool exists(const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0;
    }

    // The globals of the account in a child that runs as it.
    // (The account shares the host's nobody uid: initcp names it, not the uid.)
    void set_globals() const {
        Orvane::initcp(std::string(USER));
        Orvane::API::Email::Account a;
        a.user = USER;
        a.homedir = HOME;
        a.ovdata = ovdata;
        a.domains = {MAIN, SECOND};
        a.authuser = authuser.empty() ? USER : authuser;
        Orvane::API::Email::Hooks h = Orvane::API::Email::hooks();
        h.account = [a] { return a; };
        Orvane::API::Email::set_hooks(h);
        Orvane::App::appname = appname.empty() ? "orvane" : appname;
    }

    // {"status", "data", "errors", "messages", "warnings"} of the function
    // run as the account (a thrown failure is status 0 with its text).
    json call(const std::string& function, const json& args) const {
        const std::string out = fx.path("/tmp/filter-call-" + std::to_string(::getpid()) + ".json");
        ::unlink(out.c_str());
        std::ofstream(out).flush();
        [[maybe_unused]] int rc = ::chown(out.c_str(), UID, UID);
        orvane_test::AccountsFixture::run_as(UID, UID, [&] {
            set_globals();
            Orvane::Result res = Orvane::API::Email::run(function, args);
            json r{{"status", res.status()},
                   {"data", res.data()},
                   {"errors", res.errors() ? json(*res.errors()) : json::array()},
                   {"messages", res.messages() ? json(*res.messages()) : json::array()},
                   {"warnings", res.warnings() ? json(*res.warnings()) : json::array()}};
            std::ofstream(out) << r.dump();
            return true;
        });
        return json::parse(read(out), nullptr, false);
    }

    // The mail server's filter test of the filter file at `path` (under the
    // root) with `message`: its output and errors.
    std::string exim(const std::string& path, const std::string& message) const {
        const std::string msg = fx.path("/tmp/filter-msg-" + std::to_string(::getpid()));
        std::ofstream(msg) << message;
        ::chmod(msg.c_str(), 0644);
        Orvane::SafeRun::Options o;
        o.program = built_program("eximfiltertest");
        o.args = {"--uid", std::to_string(UID), "--gid", std::to_string(UID), "--message", msg};
        const std::string text = read(path);
        o.input = text;
        Orvane::SafeRun::Object run(o);
        ::unlink(msg.c_str());
        return run.stdout() + run.stderr();
    }
};

}  // namespace filter_test
