#include "platform/Orvane/Wrapd/MailAccountHandlers.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <string>

#include "Orvane/AcctUtils/DomainOwner.hpp"
#include "Orvane/AcctUtils/Files.hpp"
#include "Orvane/Email/Exists.hpp"
#include "Orvane/FileUtils/Write.hpp"
#include "Orvane/Mkdir.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/Validate/EmailOrvane.hpp"
#include "Orvane/Value.hpp"
#include "Orvane/Wrap.hpp"
#include "platform/Orvane/Notify/Spool.hpp"
#include "platform/Orvane/Wrapd/Server.hpp"

namespace Orvane::Wrapd::MailAccountHandlers {
namespace {

using json = nlohmann::json;
constexpr const char* MODULE = "mail";

struct Caller {
    std::string account;  // the account that owns the address's domain
    std::string address, login, domain;
};

// The address argument, checked against the peer: a valid address whose
// domain the caller owns (any owner for the superuser).
std::optional<Caller> check_caller(const Request& r, const json& first, std::string& why) {
    Caller c;
    c.address = Value::to_text(first);
    if (!Validate::EmailOrvane::is_valid(c.address)) {
        why = "Invalid address.";
        return std::nullopt;
    }
    auto parts = Validate::EmailOrvane::get_name_and_domain(c.address);
    c.login = parts.name;
    c.domain = parts.domain;
    c.account = AcctUtils::DomainOwner::getdomainowner(c.domain);
    if (c.account.empty() || c.account == "root") {
        why = "The domain has no owner.";
        return std::nullopt;
    }
    if (r.peer_uid != 0) {
        auto peer = PwCache::getpwuid_name(r.peer_uid);
        if (!peer || *peer != c.account) {
            why = "The caller does not own the address.";
            return std::nullopt;
        }
    }
    return c;
}

void record(const std::string& op, const json& args) {
    const std::string path = Paths::resolve(CALL_LOG);
    Mkdir::ensure_directory_existence_and_mode(path.substr(0, path.rfind('/')), 0700);
    std::ofstream(path, std::ios::app) << json{{"op", op}, {"args", args}, {"time", std::time(nullptr)}}.dump()
                                       << "\n";
}

std::string suspensions_path(const std::string& account) {
    return Paths::resolve(std::string(SUSPENSIONS_BASE_PATH) + "/" + account + "/" + std::string(SUSPENSIONS_FILE_NAME));
}

// Sets or clears one flag ("suspended" or "hold") of a login; true when it
// changed.
bool set_flag(const Caller& c, const char* kind, bool on) {
    const std::string path = suspensions_path(c.account);
    json data = json::object();
    if (auto text = AcctUtils::Files::read_file(path)) {
        data = json::parse(*text, nullptr, false);
        if (!data.is_object()) data = json::object();
    }
    json& logins = data[c.domain][kind];
    if (!logins.is_object()) logins = json::object();
    const bool was = logins.contains(c.login);
    if (was == on) return false;
    if (on) {
        logins[c.login] = 1;
    } else {
        logins.erase(c.login);
    }
    Mkdir::ensure_directory_existence_and_mode(path.substr(0, path.rfind('/')), 0755);
    FileUtils::Write::overwrite(path, data.dump(), 0644);
    return true;
}

std::string held_dir(const Caller& c) { return Paths::resolve(std::string(HELD_SPOOL_DIR) + "/" + c.address); }

std::vector<std::string> held_messages(const Caller& c) {
    std::vector<std::string> out;
    DIR* d = ::opendir(held_dir(c).c_str());
    if (!d) return out;
    while (auto* e = ::readdir(d))
        if (e->d_name[0] != '.') out.push_back(held_dir(c) + "/" + e->d_name);
    ::closedir(d);
    return out;
}

using Op = std::function<json(const Request&, const Caller&, const std::vector<json>&)>;

void add(const char* function, Op op) {
    register_handler({std::string(Wrap::DEFAULT_NAMESPACE), MODULE, function, "call"}, [function, op](const Request& r) {
        const auto args = r.call_args();
        std::string why;
        auto caller = check_caller(r, args.empty() ? json() : args[0], why);
        if (!caller) return Reply::exception("Orvane::Exception::InvalidParameter", why);
        try {
            return Reply::values({op(r, *caller, args)});
        } catch (const std::exception& e) {
            return Reply::exception("Orvane::Exception::Generic", std::string(function) + " failed: " + e.what());
        }
    });
}

void add_recorded(const char* function) {
    add(function, [function](const Request&, const Caller& c, const std::vector<json>& args) {
        record(function, args.size() > 1 ? json(args) : json(c.address));
        return json(1);
    });
}

void fix_mail_perms() {
    register_handler({std::string(Wrap::DEFAULT_NAMESPACE), MODULE, "FIX_MAIL_PERMS", "adminrun"},
                     [](const Request& r) {
                         std::string why;
                         auto c = check_caller(r, r.data, why);
                         if (!c) return Reply::failure(why);
                         auto pw = PwCache::getpwnam(c->account);
                         if (!pw) return Reply::failure("The account has no entry.");
                         const std::string conf = Paths::resolve(pw->dir + "/etc/" + c->domain);
                         for (const char* f : {"/passwd", "/shadow", "/quota"}) {
                             const std::string p = conf + f;
                             struct stat st {};
                             if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
                             [[maybe_unused]] int rc = ::lchown(p.c_str(), pw->uid, st.st_gid);
                             ::chmod(p.c_str(), 0640);
                         }
                         return Reply::ok(nullptr);
                     });
}

}  // namespace

void register_handlers() {
    add("SUSPEND_OUTGOING",
        [](const Request&, const Caller& c, const std::vector<json>&) { return json(set_flag(c, "suspended", true) ? 1 : 0); });
    add("UNSUSPEND_OUTGOING",
        [](const Request&, const Caller& c, const std::vector<json>&) { return json(set_flag(c, "suspended", false) ? 1 : 0); });
    add("HOLD_OUTGOING",
        [](const Request&, const Caller& c, const std::vector<json>&) { return json(set_flag(c, "hold", true) ? 1 : 0); });
    add("RELEASE_OUTGOING",
        [](const Request&, const Caller& c, const std::vector<json>&) { return json(set_flag(c, "hold", false) ? 1 : 0); });
    add("GET_HELD_MESSAGE_COUNT",
        [](const Request&, const Caller& c, const std::vector<json>&) { return json(held_messages(c).size()); });
    add("DELETE_HELD_MESSAGES", [](const Request&, const Caller& c, const std::vector<json>& args) {
        std::size_t n = 0;
        for (const auto& m : held_messages(c)) n += ::unlink(m.c_str()) == 0;
        if (args.size() > 1 && Value::is_true(args[1])) set_flag(c, "hold", false);
        return json(n);
    });
    add("SEND_CLIENT_CONFIG", [](const Request&, const Caller& c, const std::vector<json>& args) {
        json opts = args.size() > 1 ? args[1] : json::object();
        Notification n{"Mail::ClientConfig", "Mail", nullptr, nullptr, {}};
        n.constructor_args.emplace_back("account", c.address);
        n.constructor_args.emplace_back("to", opts.value("to", c.address));
        for (const char* k : {"selected_device", "selected_account_services", "block_on_send"})
            if (opts.contains(k)) n.constructor_args.emplace_back(k, opts[k]);
        Notify::Spool::queue(n);
        return json(1);
    });
    // Account-wide operations: the account is the caller.
    register_handler({std::string(Wrap::DEFAULT_NAMESPACE), MODULE, "STATS_DB_STATUS", "call"},
                     [](const Request&) { return Reply::values({json{{"status", "ok"}}}); });
    register_handler({std::string(Wrap::DEFAULT_NAMESPACE), MODULE, "TERMINATE_MAILBOX_SESSIONS", "call"},
                     [](const Request& r) {
                         record("TERMINATE_MAILBOX_SESSIONS", PwCache::getpwuid_name(r.peer_uid).value_or(""));
                         return Reply::values({1});
                     });
    // A domain of the caller's.
    register_handler({std::string(Wrap::DEFAULT_NAMESPACE), MODULE, "SCHEDULE_MAIL_CONFIG_REBUILD", "call"},
                     [](const Request& r) {
                         const auto args = r.call_args();
                         std::string why;
                         auto c = check_caller(r, "postmaster@" + (args.empty() ? std::string() : Value::to_text(args[0])), why);
                         if (!c) return Reply::exception("Orvane::Exception::InvalidParameter", why);
                         record("SCHEDULE_MAIL_CONFIG_REBUILD", c->domain);
                         return Reply::values({1});
                     });
    for (const char* f : {"CLEAR_AUTH_CACHE", "LOGOUT_SESSIONS", "REMOVE_AUTHN_LINKS", "REMOVE_WEBMAIL_DATA"})
        add_recorded(f);
    fix_mail_perms();
}

}  // namespace Orvane::Wrapd::MailAccountHandlers
