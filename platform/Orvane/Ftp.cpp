#include "platform/Orvane/Ftp.hpp"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "Orvane/API.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Write.hpp"
#include "Orvane/JSON.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/UserManager/Hooks.hpp"
#include "Orvane/Value.hpp"
#include "platform/Orvane/Wrapd/Server.hpp"

namespace Orvane::Ftp {

namespace {

using json = nlohmann::json;

std::string text(const json& v) { return Value::to_text(v); }

std::string my_home() { return PwCache::gethomedir(::geteuid()).value_or(""); }

void save_accounts(std::string_view home, const json& accounts) {
    FileUtils::Write::overwrite(accounts_file(home), JSON::Dump(accounts), 0600);
}

std::string login_of(Args& a) {
    const std::string user = text(a.get_length_required("user"));
    const std::string domain = text(a.get("domain"));
    if (user.find_first_of("/:\n") != std::string::npos || domain.find_first_of("/:@\n") != std::string::npos) {
        throw Exception::InvalidParameter("“[_1]” is not a valid FTP login.", {user});
    }
    return domain.empty() ? user : user + "@" + domain;
}

std::string human(double bytes) {
    if (bytes <= 0) return "0 bytes";
    std::ostringstream out;
    out.precision(3);
    out << bytes / 1024 / 1024 << " MB";
    return out.str();
}

// Runs `fn` on the owner's accounts and saves them.
template <class Fn>
bool with_accounts(Result& r, Fn&& fn) {
    const std::string home = my_home();
    json accounts = load_accounts(home);
    if (!fn(accounts)) return false;
    save_accounts(home, accounts);
    r.data(1);
    return true;
}

bool add_ftp(Args& a, Result& r) {
    const std::string login = login_of(a);
    return with_accounts(r, [&](json& acc) {
        if (acc.contains(login)) {
            r.error("The FTP account “[_1]” already exists.", {login});
            return false;
        }
        std::string dir = text(a.get("homedir"));
        if (dir.find("..") != std::string::npos) {
            r.error("The directory “[_1]” is not valid.", {dir});
            return false;
        }
        acc[login] = {{"type", "sub"},
                      {"homedir", my_home() + "/" + dir},
                      {"quota", Value::to_number(a.get("quota"))},
                      {"password_hash", text(a.get("pass_hash"))},
                      {"_diskused", 0}};
        return true;
    });
}

template <class Change>
bool change(Args& a, Result& r, Change&& fn) {
    const std::string login = login_of(a);
    return with_accounts(r, [&](json& acc) {
        if (!acc.contains(login)) {
            r.error("The FTP account “[_1]” does not exist.", {login});
            return false;
        }
        fn(acc[login]);
        return true;
    });
}

bool delete_ftp(Args& a, Result& r) {
    const std::string login = login_of(a);
    return with_accounts(r, [&](json& acc) {
        if (!acc.contains(login)) {
            r.error("The FTP account “[_1]” does not exist.", {login});
            return false;
        }
        acc.erase(login);
        return true;
    });
}

json listing(bool with_disk) {
    json out = json::array();
    const std::string home = my_home();
    const json acc = load_accounts(home);
    for (auto it = acc.begin(); it != acc.end(); ++it) {
        const json& e = it.value();
        const double quota_bytes = Value::to_number(e.value("quota", json(0))) * 1024 * 1024;
        const double used = Value::to_number(e.value("_diskused", json(0)));
        json entry = {{"user", it.key()},
                      {"type", e.value("type", json("sub"))},
                      {"homedir", e.value("homedir", json(""))},
                      {"dir", e.value("homedir", json(""))},
                      {"_diskquota", quota_bytes > 0 ? json(quota_bytes) : json("unlimited")},
                      {"_diskused", used},
                      {"humandiskquota", quota_bytes > 0 ? human(quota_bytes) : "unlimited"},
                      {"humandiskused", human(used)}};
        if (with_disk) {
            std::string dir = text(e.value("homedir", json("")));
            entry["reldir"] = dir.starts_with(home + "/") ? dir.substr(home.size() + 1) : dir;
        }
        out.push_back(entry);
    }
    return out;
}

bool list(Args& a, Result& r, bool with_disk) {
    r.data(listing(with_disk));
    r.apply_any_filters_sorts_pagination(a);
    return true;
}

bool get_reldir(Args& a, Result& r) {
    const std::string home = my_home();
    std::string dir = text(a.get("homedir"));
    if (dir.starts_with(home + "/")) dir = dir.substr(home.size() + 1);
    if (dir == home) dir.clear();
    r.data(dir);
    return true;
}

const bool registered = [] {
    API::register_function("Ftp", "add_ftp", add_ftp);
    API::register_function("Ftp", "delete_ftp", delete_ftp);
    API::register_function("Ftp", "set_quota", [](Args& a, Result& r) {
        return change(a, r, [&](json& e) { e["quota"] = Value::to_number(a.get("quota")); });
    });
    API::register_function("Ftp", "set_homedir", [](Args& a, Result& r) {
        return change(a, r, [&](json& e) { e["homedir"] = my_home() + "/" + text(a.get("homedir")); });
    });
    API::register_function("Ftp", "passwd", [](Args& a, Result& r) {
        const std::string pw = text(a.get_length_required("pass"));
        return change(a, r,
                      [&](json& e) { e["password_hash"] = UserManager::Hooks::get().generate_password_hash(pw); });
    });
    API::register_function("Ftp", "list_ftp", [](Args& a, Result& r) { return list(a, r, false); });
    API::register_function("Ftp", "list_ftp_with_disk", [](Args& a, Result& r) { return list(a, r, true); });
    API::register_function("Ftp", "get_reldir", get_reldir);
    return true;
}();

}  // namespace

std::string accounts_file(std::string_view home) {
    return Paths::resolve(std::string(home)) + "/" + std::string(ACCOUNTS_FILE);
}

json load_accounts(std::string_view home) {
    std::ifstream in(accounts_file(home));
    if (!in) return json::object();
    std::stringstream s;
    s << in.rdbuf();
    json acc = JSON::parse(s.str(), {});
    return acc.is_object() ? acc : json::object();
}

void register_wrapd_handlers() {
    Wrapd::register_handler({"Orvane", "ftp", "GET_PASSWORD_HASH", "call"}, [](const Wrapd::Request& req) {
        const auto args = req.call_args();
        if (args.size() < 2) return Wrapd::Reply::exception("Orvane::Exception::MissingParameter", "Give a login.");
        const std::string user = text(args[0]), domain = text(args[1]);
        // Only the calling account's own logins.
        const auto home = PwCache::gethomedir(req.peer_uid);
        if (!home) return Wrapd::Reply::exception("Orvane::Exception::Generic", "The caller has no home directory.");
        const json acc = load_accounts(*home);
        const std::string login = domain.empty() ? user : user + "@" + domain;
        if (!acc.contains(login)) return Wrapd::Reply::values({nullptr});
        return Wrapd::Reply::values({acc[login].value("password_hash", json(""))});
    });
}

}  // namespace Orvane::Ftp
