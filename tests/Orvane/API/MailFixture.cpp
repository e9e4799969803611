/*
 * Builds a fake hosting account on disk and runs mail API functions against it as that account's
 * user. The constructor and add_account write directories and passwd, shadow and quota lines under
 * the fixture's root. call and dispatch both go through call_with, which hands the work to as_bob;
 * the child started there sets the globals, runs the function and leaves its result as JSON in a
 * file that the parent parses. Properties such as ovdata, appname, authuser and fsize_limit are
 * read inside the child, so they must be set before the call.
 */
#include "tests/Orvane/API/MailFixture.hpp"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "Orvane/API.hpp"
#include "Orvane/App.hpp"
#include "Orvane/API/Email.hpp"
#include "Orvane/Result.hpp"

namespace orvane_test {

MailFixture::MailFixture() {
    AccountsFixture::User u = AccountsFixture::User::named(USER, UID, MAIN);
    u.domains = {"two.example", "three.example"};
    fx_.add_user(u);
    ovdata = {{"DNS", MAIN}, {"DOMAIN", MAIN}, {"USER", USER}};
    // The empty entry is the home directory itself and comes first, so the parent exists with its
    // own mode before /mail and /etc are made in it.
    for (const std::string d : {"", "/mail", "/etc"}) {
        fx_.mkdir(std::string(HOME) + d, 0751);
        [[maybe_unused]] int rc = ::chown(fx_.path(std::string(HOME) + d).c_str(), UID, UID);
    }
}

// A file that cannot be opened gives "", so callers can't tell a missing file from an empty one.
std::string MailFixture::read(const std::string& path) const {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void MailFixture::add_account(const std::string& local, const std::string& domain, const std::string& hash,
                              long long quota_bytes) {
    const std::string base = std::string(HOME);
    // Each level is listed separately because the chown below changes just the last directory of a
    // path, and the API has to write in all of them as bob.
    for (const std::string& d : {"/etc/" + domain, "/mail/" + domain, "/mail/" + domain + "/" + local}) {
        fx_.mkdir(base + d, 0750);
        [[maybe_unused]] int rc = ::chown(fx_.path(base + d).c_str(), UID, UID);
    }
    // Lines are appended, never replaced: adding the same login twice leaves two lines. Mode and
    // owner are set again after each append, since the first one may have created the file.
    auto add_line = [&](const std::string& name, const std::string& line) {
        const std::string abs = base + "/etc/" + domain + "/" + name;
        fx_.append(abs, line);
        ::chmod(fx_.path(abs).c_str(), 0640);
        [[maybe_unused]] int rc = ::chown(fx_.path(abs).c_str(), UID, UID);
    };
    add_line("passwd", local + ":x:" + std::to_string(UID) + ":" + std::to_string(UID) + "::" + base + "/mail/" +
                           domain + "/" + local + ":/bin/bash");
    add_line("shadow", local + ":" + hash + ":19000::::::");
    if (quota_bytes > 0) add_line("quota", local + ":" + std::to_string(quota_bytes));
}

std::string MailFixture::openssl_hash(const std::string& password, const std::string& salt) {
    // The single quotes keep the shell from expanding a $ in the password or salt, and printf '%s'
    // passes the password on without reading it as a format.
    const std::string cmd2 = "printf '%s' '" + password + "' | openssl passwd -6 -salt '" + salt + "' -stdin";
    FILE* q = ::popen(cmd2.c_str(), "r");
    std::string out;
    std::array<char, 256> buf{};
    while (q && std::fgets(buf.data(), buf.size(), q)) out += buf.data();
    if (q) ::pclose(q);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    // With the line end trimmed, the hash can be compared directly with a shadow field. If popen
    // fails the result is "".
    return out;
}

void MailFixture::set_globals() {
    Orvane::API::Email::Account a;
    a.user = USER;
    a.homedir = HOME;
    a.ovdata = ovdata;
    a.domains = {MAIN, "two.example", "three.example"};
    a.authuser = authuser.empty() ? USER : authuser;
    Orvane::API::Email::Hooks h = Orvane::API::Email::hooks();
    // The account is captured by value because the hook is called after this function has
    // returned. The other hooks keep their current values, as h started as a copy of them.
    h.account = [a] { return a; };
    Orvane::API::Email::set_hooks(h);
    Orvane::App::appname = appname.empty() ? "orvane" : appname;
}

bool MailFixture::as_bob(const std::function<bool()>& fn) {
    // The hooks, the app name and the file size limit are changed in the child, so the test
    // process and later calls don't see them.
    return AccountsFixture::run_as(UID, UID, [&] {
        set_globals();
        if (fsize_limit > 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            // Only the soft limit is lowered. The hard limit stays unlimited so that call_with can
            // raise the soft one again without root rights.
            rlimit lim{static_cast<rlim_t>(fsize_limit), RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &lim);
        }
        return fn();
    });
}

nlohmann::json MailFixture::call(const std::string& function, const nlohmann::json& args) {
    // A thrown failure becomes status 0 and its text, as in the dispatcher.
    return call_with([&] { return Orvane::API::Email::run(function, args); });
}

nlohmann::json MailFixture::dispatch(const std::string& function, const nlohmann::json& args) {
    return call_with([&] { return Orvane::API::execute(Orvane::API::Email::MODULE, function, args); });
}

nlohmann::json MailFixture::call_with(const std::function<Orvane::Result()>& run) {
    // The name holds the caller's process id, so test processes forked from one fixture don't
    // overwrite each other's results.
    const std::string out = fx_.path("/tmp/api-call-" + std::to_string(::getpid()) + ".json");
    fx_.mkdir("/tmp", 01777);
    ::unlink(out.c_str());
    // The parent creates the file empty and gives it to bob, because the child writes it with
    // bob's ids. The unlink before it ensures that an old result can't be taken for this call's.
    std::ofstream(out).flush();
    [[maybe_unused]] int rc = ::chown(out.c_str(), UID, UID);
    as_bob([&] {
        nlohmann::json r;
        Orvane::Result res = run();
        r["status"] = res.status();
        // The limit was meant for the API function. Left in place, it could also cut off the JSON
        // result written below.
        rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &unlimited);
        r["data"] = res.data();
        r["errors"] = res.errors() ? nlohmann::json(*res.errors()) : nlohmann::json::array();
        r["messages"] = res.messages() ? nlohmann::json(*res.messages()) : nlohmann::json::array();
        r["warnings"] = res.warnings() ? nlohmann::json(*res.warnings()) : nlohmann::json::array();
        std::ofstream(out) << r.dump();
        return true;
    });
    // Exceptions are off: if the child died before writing, the empty text gives a discarded JSON
    // value instead of a throw.
    return nlohmann::json::parse(read(out), nullptr, false);
}

std::string exim_lookup(const std::string& file, const std::string& key, bool wildcard) {
    const std::string expr = "${lookup{" + key + "}" + (wildcard ? "lsearch*" : "lsearch") + "{" + file + "}}";
    const std::string cmd = "exim4 -be '" + expr + "' 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 512> buf{};
    while (p && std::fgets(buf.data(), buf.size(), p)) out += buf.data();
    if (p) ::pclose(p);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace orvane_test
