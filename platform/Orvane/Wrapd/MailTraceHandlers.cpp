#include "platform/Orvane/Wrapd/MailTraceHandlers.hpp"

#include <ctime>
#include <fstream>
#include <set>
#include <string>

#include "Orvane/AcctUtils/DomainOwner.hpp"
#include "Orvane/Email/Exists.hpp"
#include "Orvane/Mkdir.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/Validate/EmailOrvane.hpp"
#include "Orvane/Value.hpp"
#include "Orvane/Wrap.hpp"
#include "platform/Orvane/Email/Aliases.hpp"
#include "platform/Orvane/Wrapd/Server.hpp"

namespace Orvane::Wrapd::MailTraceHandlers {
namespace {

using json = nlohmann::json;
constexpr const char* MODULE = "mail";

struct Tracer {
    std::string account;
    std::string home;
    std::set<std::string> seen;

    json node(const std::string& address, int depth) {
        json n{{"recipient", address}};
        if (depth > MAX_DEPTH) {
            n["type"] = "too_deep";
            return n;
        }
        if (!seen.insert(address).second) {
            n["type"] = "loop";
            return n;
        }
        const auto at = address.rfind('@');
        const std::string login = at == std::string::npos ? address : address.substr(0, at);
        const std::string domain = at == std::string::npos ? std::string() : address.substr(at + 1);
        if (domain.empty() || AcctUtils::DomainOwner::getdomainowner(domain) != account) {
            n["type"] = "remote";
            return n;
        }
        std::unique_ptr<Email::Aliases> aliases;
        if (Email::Aliases::domain_has_entry(domain)) aliases = Email::Aliases::open(domain, false);
        if (aliases) {
            const auto dests = aliases->get_destinations(address);
            if (!dests.empty()) {
                n["type"] = "forward";
                n["destinations"] = json::array();
                for (const auto& d : dests) n["destinations"].push_back(destination(d, depth));
                return n;
            }
        }
        if (Email::Exists::pop_exists_specify_homedir(login, domain, home)) {
            n["type"] = "local";
            n["mailbox"] = Email::Exists::mailbox_dir(home, domain, login);
            return n;
        }
        if (aliases) {
            if (auto def = aliases->get_default_destination()) {
                n["type"] = "default";
                if (def->find('@') != std::string::npos && def->front() != '|' && def->front() != ':')
                    n["destinations"] = json::array({node(*def, depth + 1)});
                else
                    n["destination"] = *def;
                return n;
            }
        }
        n["type"] = "unknown";
        return n;
    }

    json destination(std::string d, int depth) {
        if (d.size() >= 2 && d.front() == '"' && d.back() == '"') d = d.substr(1, d.size() - 2);
        if (!d.empty() && d.front() == '|') return json{{"type", "pipe"}, {"destination", d}};
        if (!d.empty() && d.front() == '/') return json{{"type", "file"}, {"destination", d}};
        if (!d.empty() && d.front() == ':') return json{{"type", "special"}, {"destination", d}};
        if (d.find('@') == std::string::npos) return json{{"type", "special"}, {"destination", d}};
        return node(d, depth + 1);
    }
};

std::optional<std::string> peer_account(const Request& r) {
    if (r.peer_uid == 0) return std::string();
    return PwCache::getpwuid_name(r.peer_uid);
}

void record(const json& args) {
    const std::string path = Paths::resolve(CALL_LOG);
    Mkdir::ensure_directory_existence_and_mode(path.substr(0, path.rfind('/')), 0700);
    std::ofstream(path, std::ios::app) << json{{"op", "FTS_RESCAN_MAILBOX"}, {"args", args}, {"time", std::time(nullptr)}}.dump()
                                       << "\n";
}

}  // namespace

json trace_route(const std::string& account, const std::string& address) {
    Tracer t;
    t.account = account;
    if (auto pw = PwCache::getpwnam_noshadow(account)) t.home = pw->dir;
    return t.node(address, 0);
}

void register_handlers() {
    const std::string ns(Wrap::DEFAULT_NAMESPACE);
    register_handler({ns, MODULE, "TRACE_DELIVERY", "call"}, [](const Request& r) {
        const auto args = r.call_args();
        const std::string user = args.size() > 0 ? Value::to_text(args[0]) : std::string();
        const std::string address = args.size() > 1 ? Value::to_text(args[1]) : std::string();
        // A webmail user traces as the account that owns its domain.
        std::string account = user;
        if (user.find('@') != std::string::npos)
            account = AcctUtils::DomainOwner::getdomainowner(Validate::EmailOrvane::get_name_and_domain(user).domain);
        const auto peer = peer_account(r);
        if (account.empty() || !peer || (!peer->empty() && *peer != account))
            return Reply::exception("Orvane::Exception::InvalidParameter", "The caller does not own the account.");
        if (!Validate::EmailOrvane::is_valid(address))
            return Reply::exception("Orvane::Exception::InvalidParameter", "Invalid address.");
        return Reply::values({trace_route(account, address)});
    });
    register_handler({ns, MODULE, "FTS_RESCAN_MAILBOX", "call"}, [](const Request& r) {
        const auto args = r.call_args();
        const json opts = args.empty() ? json::object() : args[0];
        const std::string account = opts.is_object() ? Value::to_text(opts.value("account", json())) : std::string();
        const auto peer = peer_account(r);
        bool allowed = peer && !account.empty();
        if (allowed && !peer->empty() && account != *peer) {
            allowed = Validate::EmailOrvane::is_valid(account) &&
                      AcctUtils::DomainOwner::getdomainowner(
                          Validate::EmailOrvane::get_name_and_domain(account).domain) == *peer;
        }
        if (!allowed) return Reply::exception("Orvane::Exception::InvalidParameter", "The caller does not own the account.");
        record(json{{"account", account}});
        return Reply::values({json(1)});
    });
}

}  // namespace Orvane::Wrapd::MailTraceHandlers
