/*
 * Answers which account the mail code works for through one process-wide table of callbacks. The
 * shorthands go through get() to that table, whose default members work out their answer on each
 * call, so a change in the package globals shows at once. Several defaults ask get() for the user
 * or home directory, so replacing just those members also changes what these defaults fall back
 * on.
 */
#include "Orvane/Email/Hooks.hpp"

#include "Orvane/Config/LoadOvUserFile.hpp"
#include "Orvane/Orvane.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Email::Hooks {

namespace {

Table defaults() {
    Table t;
    t.user = [] { return initcp_has_run() ? Orvane::user : PwCache::getusername().value_or(""); };
    t.homedir = [] {
        const std::string h = Orvane::homedir.get();
        return h.empty() ? PwCache::gethomedir().value_or("") : h;
    };
    t.abshomedir = [] { return Orvane::abshomedir.empty() ? get().homedir() : Orvane::abshomedir; };
    t.authuser = [] { return Orvane::authuser.empty() ? get().user() : Orvane::authuser; };
    t.domains = []() -> std::vector<std::string> {
        if (initcp_has_run() && !Orvane::DOMAINS.empty()) return Orvane::DOMAINS;
        const std::string u = get().user();
        if (u.empty()) return {};
        return Config::LoadOvUserFile::load(u, {.file = std::nullopt, .quiet = true}).domains_ar();
    };
    t.demo = [] {
        if (initcp_has_run()) return Value::is_true(Orvane::OVDATA.value("DEMO", nlohmann::json()));
        const std::string u = get().user();
        return !u.empty() &&
               Value::is_true(Config::LoadOvUserFile::load(u, {.file = std::nullopt, .quiet = true}).get("DEMO"));
    };
    return t;
}

Table& table() {
    // The lambdas from defaults() call get() when invoked, not while this static is being
    // initialised, which would re-enter the initialisation.
    static Table t = defaults();
    return t;
}

}  // namespace

const Table& get() { return table(); }

void set(Table t) {
    // Gaps are filled from fresh defaults, not from the current table, so nothing from an earlier
    // set() carries over.
    Table d = defaults();
    if (!t.user) t.user = d.user;
    if (!t.homedir) t.homedir = d.homedir;
    if (!t.abshomedir) t.abshomedir = d.abshomedir;
    if (!t.authuser) t.authuser = d.authuser;
    if (!t.domains) t.domains = d.domains;
    if (!t.demo) t.demo = d.demo;
    table() = std::move(t);
}

void reset() { table() = defaults(); }

std::string user() { return get().user(); }
std::string homedir() { return get().homedir(); }
std::string abshomedir() { return get().abshomedir(); }
std::string authuser() { return get().authuser(); }
std::vector<std::string> domains() { return get().domains(); }
bool demo() { return get().demo(); }

}  // namespace Orvane::Email::Hooks
