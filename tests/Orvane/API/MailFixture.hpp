// A panel account "bob" with mail accounts on three domains, and a way to
// call the mail API as bob in a forked child.
//
//   MailFixture m;                       // bob.example (main), two.example, three.example
//   m.add_account("info", "two.example", "secret-pass");
//   auto r = m.call("passwd_pop", {{"email", "info@two.example"}, ...});
//   r["status"], r["data"], r["errors"], r["messages"]
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/Result.hpp"
#include "tests/support/AccountsFixture.hpp"

namespace orvane_test {

class MailFixture {
public:
    static constexpr uid_t UID = 5001;
    static constexpr const char* USER = "bob";
    static constexpr const char* MAIN = "bob.example";
    static constexpr const char* HOME = "/home/bob";

    MailFixture();

    AccountsFixture& fx() { return fx_; }
    // Under the fixture's root.
    std::string home() const { return fx_.path(HOME); }
    std::string conf(const std::string& domain) const { return home() + "/etc/" + domain; }
    std::string file(const std::string& domain, const std::string& name) const { return conf(domain) + "/" + name; }
    std::string read(const std::string& path) const;

    // A mail account: its mailbox directory and its lines in the domain's
    // three files (`hash` as given; `quota_bytes` 0: no quota line).
    void add_account(const std::string& local, const std::string& domain, const std::string& hash,
                     long long quota_bytes = 0);
    // A crypt(3) SHA-512 hash made by `openssl passwd -6`.
    static std::string openssl_hash(const std::string& password, const std::string& salt = "fixture0salt");

    // Account data lines of bob (OVDATA), set before call().
    nlohmann::json ovdata;
    // "" for the panel; "webmail" with the logged-in address.
    std::string appname;
    std::string authuser;
    // When set, the child's largest writable file size (RLIMIT_FSIZE, with
    // SIGXFSZ ignored): writes beyond it fail with EFBIG.
    long fsize_limit = 0;

    // Runs the API function as bob (globals set, its requirements checked)
    // and returns {"status", "data", "errors", "messages", "warnings"}.
    nlohmann::json call(const std::string& function, const nlohmann::json& args);
    // The same through the API dispatcher (module "Email").
    nlohmann::json dispatch(const std::string& function, const nlohmann::json& args);
    // Runs `fn` as bob with the globals set; true when it returned true.
    bool as_bob(const std::function<bool()>& fn);

private:
    void set_globals();
    nlohmann::json call_with(const std::function<Orvane::Result()>& run);
    AccountsFixture fx_;
};

// What the mail server's lookup of `key` in the alias file gives (`exim4 -be`):
// lsearch, or lsearch* (the catch-all default) when `wildcard`.
std::string exim_lookup(const std::string& file, const std::string& key, bool wildcard = false);

}  // namespace orvane_test
