#include "Orvane/CustInfo/Hooks.hpp"

#include "Orvane/Config/LoadOvUserFile/CurrentUser.hpp"
#include "Orvane/Orvane.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/UserManager/Storage.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::CustInfo::Hooks {
namespace {

Hooks defaults() {
    Hooks h;
    h.lookup_user = [](const std::string& username, const std::string& domain) {
        return UserManager::Storage::lookup_user({{"username", username}, {"domain", domain}}) != nullptr;
    };
    h.current_user = [] { return Orvane::current_username(); };
    h.authuser = [] { return Orvane::authuser.empty() ? get().current_user() : Orvane::authuser; };
    h.homedir = [] {
        const std::string& home = Orvane::homedir.get();
        return home.empty() ? PwCache::gethomedir().value_or("") : home;
    };
    h.is_demo = [] {
        if (Orvane::OVDATA.is_object() && !Orvane::OVDATA.empty())
            return Orvane::OVDATA.contains("DEMO") && Value::is_true(Orvane::OVDATA["DEMO"]);
        const std::string user = get().current_user();
        return !user.empty() && Value::is_true(Config::LoadOvUserFile::CurrentUser::load(user).get("DEMO"));
    };
    h.root_hasfeature = [](const std::string& feature) { return Orvane::hasfeature(feature); };
    return h;
}

Hooks& current() {
    static Hooks h = defaults();
    return h;
}

template <class F>
void take(F& into, const F& from) {
    if (from) into = from;
}

}  // namespace

const Hooks& get() { return current(); }

const Hooks& set(const Hooks& h) {
    Hooks& c = current();
    take(c.lookup_user, h.lookup_user);
    take(c.hasfeature, h.hasfeature);
    take(c.current_user, h.current_user);
    take(c.authuser, h.authuser);
    take(c.homedir, h.homedir);
    take(c.is_demo, h.is_demo);
    take(c.root_hasfeature, h.root_hasfeature);
    return c;
}

void reset() { current() = defaults(); }

}  // namespace Orvane::CustInfo::Hooks
