#include "Orvane/Email/Hooks.hpp"

#include "Orvane/Config/LoadOvUserFile.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Email::Hooks {

namespace {

Table defaults() {
    Table t;
    t.user = [] { return PwCache::getusername().value_or(""); };
    t.homedir = [] { return PwCache::gethomedir().value_or(""); };
    t.abshomedir = [] { return get().homedir(); };
    t.authuser = [] { return get().user(); };
    t.domains = []() -> std::vector<std::string> {
        const std::string u = get().user();
        if (u.empty()) return {};
        return Config::LoadOvUserFile::load(u, {.file = std::nullopt, .quiet = true}).domains_ar();
    };
    t.demo = [] {
        const std::string u = get().user();
        return !u.empty() &&
               Value::is_true(Config::LoadOvUserFile::load(u, {.file = std::nullopt, .quiet = true}).get("DEMO"));
    };
    return t;
}

Table& table() {
    static Table t = defaults();
    return t;
}

}  // namespace

const Table& get() { return table(); }

void set(Table t) {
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
