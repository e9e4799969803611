// Orvane::Filedav (stand-in): the panel's WebDAV file-access logins of the
// effective user's account, kept in two files below its home:
// Orvane::Filedav::PASSWD_FILE (one line per login: full name, crypt hash,
// Digest hash, the latter empty while Digest authentication is off) and
// .filedav/accounts.json (per login: homedir, private, perms). It provides
// the component "Orvane::Filedav" and the API module "Filedav"; direct
// calls record failures in Orvane::OVERROR under the current context.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "Orvane/API.hpp"
#include "Orvane/Digest.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Filedav.hpp"
#include "Orvane/FileUtils/Write.hpp"
#include "Orvane/JSON.hpp"
#include "Orvane/Orvane.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/UserManager/Hooks.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Filedav {

namespace {

constexpr std::string_view ACCOUNTS_FILE = ".filedav/accounts.json";

std::string text(const json& v) { return Value::to_text(v); }

std::string home() { return PwCache::gethomedir(::geteuid()).value_or(""); }

struct Login {
    std::string hash, digest;
    json settings = json::object();
};
using Logins = std::map<std::string, Login>;

Logins load() {
    Logins out;
    std::ifstream pw(password_file(home()));
    std::string line;
    while (std::getline(pw, line)) {
        const auto a = line.find(':');
        if (a == std::string::npos) continue;
        const auto b = line.find(':', a + 1);
        out[line.substr(0, a)] = {line.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1),
                                  b == std::string::npos ? "" : line.substr(b + 1), json::object()};
    }
    std::ifstream in(Paths::resolve(home()) + "/" + std::string(ACCOUNTS_FILE));
    if (in) {
        std::stringstream s;
        s << in.rdbuf();
        json settings = JSON::parse(s.str(), {});
        for (auto& [login, l] : out) {
            if (settings.is_object() && settings.contains(login)) l.settings = settings[login];
        }
    }
    return out;
}

void save(const Logins& logins) {
    const std::string dir = Paths::resolve(home()) + "/.filedav";
    ::mkdir(dir.c_str(), 0700);
    std::string pw;
    json settings = json::object();
    for (const auto& [login, l] : logins) {
        pw += login + ":" + l.hash + ":" + l.digest + "\n";
        settings[login] = l.settings;
    }
    FileUtils::Write::overwrite(password_file(home()), pw, 0600);
    FileUtils::Write::overwrite(Paths::resolve(home()) + "/" + std::string(ACCOUNTS_FILE), JSON::Dump(settings), 0600);
}

bool valid_login_part(const std::string& s) { return !s.empty() && s.find_first_of(":/\n@") == std::string::npos; }

void record_error(const std::string& message) {
    OVERROR[context.empty() ? std::string(CONTEXT) : context] = message;
}

json add(const json& args) {
    const std::string user = text(args.value("user", json())), domain = text(args.value("domain", json()));
    if (!valid_login_part(user) || !valid_login_part(domain)) {
        record_error("The file-access login “" + user + "@" + domain + "” is not valid.");
        return json::array();
    }
    Logins logins = load();
    const std::string login = user + "@" + domain;
    if (logins.contains(login)) {
        record_error("The file-access login “" + login + "” already exists.");
        return json::array();
    }
    const bool digest = Value::is_true(args.value("enabledigest", json()));
    logins[login] = {text(args.value("password_hash", json())),
                     digest ? text(args.value("digest_auth_hash", json())) : "",
                     {{"homedir", args.value("homedir", json(""))},
                      {"private", args.value("private", json(0))},
                      {"perms", args.value("perms", json("rw"))}}};
    save(logins);
    return json::array({{{"login", login}}});
}

json set_digest(const json& args) {
    Logins logins = load();
    const std::string login = text(args.value("login", json()));
    if (!logins.contains(login)) {
        record_error("The file-access login “" + login + "” does not exist.");
        return json::array();
    }
    if (!Value::is_true(args.value("enabledigest", json()))) logins[login].digest.clear();
    save(logins);
    return json::array({{{"login", login}}});
}

json list(const json&) {
    json out = json::array();
    for (const auto& [login, l] : load()) {
        const auto at = login.find('@');
        out.push_back({{"login", login},
                       {"user", login.substr(0, at)},
                       {"domain", at == std::string::npos ? "" : login.substr(at + 1)},
                       {"reldir", l.settings.value("homedir", json(""))},
                       {"hasdigest", l.digest.empty() ? 0 : 1},
                       {"private", l.settings.value("private", json(0))},
                       {"perms", l.settings.value("perms", json("rw"))}});
    }
    return out;
}

template <class Fn>
bool change(Args& a, Result& r, Fn&& fn) {
    Logins logins = load();
    const std::string login = text(a.get_length_required("login"));
    auto it = logins.find(login);
    if (it == logins.end()) {
        r.error("The file-access login “[_1]” does not exist.", {login});
        return false;
    }
    fn(login, it->second, logins);
    save(logins);
    r.data(1);
    return true;
}

const bool registered = [] {
    Registry::add({"Orvane::Filedav", {}, {}, Interface{add, set_digest, list}});
    API::register_function(MODULE, "delete_filedav", [](Args& a, Result& r) {
        return change(a, r, [](const std::string& login, Login&, Logins& all) { all.erase(login); });
    });
    API::register_function(MODULE, "set_homedir", [](Args& a, Result& r) {
        return change(a, r, [&](const std::string&, Login& l, Logins&) {
            l.settings["homedir"] = a.get("homedir");
            l.settings["private"] = a.get("private");
        });
    });
    API::register_function(MODULE, "set_perms", [](Args& a, Result& r) {
        return change(a, r, [&](const std::string&, Login& l, Logins&) { l.settings["perms"] = a.get("perms"); });
    });
    API::register_function(MODULE, "set_password", [](Args& a, Result& r) {
        const std::string pw = text(a.get_length_required("password"));
        return change(a, r, [&](const std::string& login, Login& l, Logins&) {
            const auto& hooks = UserManager::Hooks::get();
            l.hash = hooks.generate_password_hash(pw);
            l.digest = Value::is_true(a.get("enabledigest"))
                           ? Digest::md5_hex(login + ":" + hooks.digest_realm() + ":" + pw)
                           : "";
        });
    });
    return true;
}();

}  // namespace

}  // namespace Orvane::Filedav
