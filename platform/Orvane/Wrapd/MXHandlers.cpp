/*
 * Carries out the privileged side of the panel's MX settings: listing, editing zones, routing
 * modes and redirects. Each operation first ties the named domain to the calling account through
 * owned_domain and only then reads or writes. Zone edits run in a file transaction whose new text
 * must pass the external zone check before it is saved; the answer is then computed from the saved
 * file. Refusals are thrown as Refused and turned into replies by the wrappers add_fetch and
 * add_call, which also catch ordinary exceptions.
 */
#include "platform/Orvane/Wrapd/MXHandlers.hpp"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <set>

#include "Orvane/AcctUtils/DomainOwner.hpp"
#include "Orvane/AcctUtils/Files.hpp"
#include "Orvane/API/Email/MX.hpp"
#include "Orvane/AdminBin.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/SafeRun/Object.hpp"
#include "Orvane/Sys/Hostname.hpp"
#include "Orvane/Transaction/File/Raw.hpp"
#include "Orvane/Validate/Domain/Normalize.hpp"
#include "Orvane/Validate/Domain/Tiny.hpp"
#include "Orvane/Value.hpp"
#include "Orvane/Wrap.hpp"
#include "platform/Orvane/DnsUtils/ZoneFile.hpp"
#include "platform/Orvane/Email/MX.hpp"
#include "platform/Orvane/Wrapd/Server.hpp"

namespace Orvane::Wrapd::MXHandlers {
namespace {

using json = nlohmann::json;
namespace Zone = DnsUtils::ZoneFile;
namespace Mail = API::Email;

constexpr const char* ZONE_CHECK_PROGRAM = "named-checkzone";
constexpr double ZONE_CHECK_TIMEOUT = 30;
constexpr const char* INVALID_PARAMETER = "Orvane::Exception::InvalidParameter";

// A refusal of the request, with the text the caller gets.
struct Refused {
    // It does not derive from std::exception, so a handler for that type lets it pass and a
    // refusal keeps its own text.
    std::string why;
};

// The account a peer acts for ("" for the superuser, who acts for any).
std::string peer_account(const Request& r) {
    if (r.peer_uid == 0) return "";
    auto name = PwCache::getpwuid_name(r.peer_uid);
    if (!name || name->empty()) throw Refused{"The caller has no account."};
    return *name;
}

// A domain argument: a valid name owned by the caller. Gives the domain
// and its owner.
std::pair<std::string, std::string> owned_domain(const Request& r, const json& value) {
    // A value that is not a string is treated as an empty name and refused below.
    const std::string domain = Validate::Domain::Normalize::normalize(value.is_string() ? value.get<std::string>() : "");
    if (domain.empty() || !Validate::Domain::Tiny::validdomainname(domain, true))
        throw Refused{"“" + Value::to_text(value) + "” is not a valid domain name."};
    // A domain held by "root" counts as having no owner, so it is refused even for the superuser.
    const std::string owner = AcctUtils::DomainOwner::getdomainowner(domain);
    if (owner.empty() || owner == "root") throw Refused{"The domain “" + domain + "” has no owner."};
    const std::string caller = peer_account(r);
    // The caller is empty for the superuser, who passes this test for any owned domain.
    if (!caller.empty() && caller != owner) throw Refused{"The domain “" + domain + "” does not belong to the caller."};
    return {domain, owner};
}

std::string exchanger_argument(const json& map, const char* key) {
    const json v = map.value(key, json());
    // An absent key or a value of another type goes through the host name test as an empty name.
    const std::string name = v.is_string() ? v.get<std::string>() : "";
    if (!Mail::is_valid_exchanger(name)) throw Refused{"The “" + std::string(key) + "” argument is not a host name."};
    // The canonical spelling is what the zone's names and the server's host name are compared in.
    return Zone::canonical_name(name);
}

int priority_argument(const json& map, const char* key) {
    auto p = Mail::mx_priority(map.value(key, json()));
    if (!p) throw Refused{"The “" + std::string(key) + "” argument is not a priority from 0 to 65535."};
    return *p;
}

// The mode a change asks for ("" for none).
std::string mode_argument(const json& map, const char* key) {
    const std::string mode = Value::to_text(map.value(key, json()));
    // An empty text means "leave the mode alone"; set_mode, which needs one, refuses it itself.
    if (mode.empty()) return "";
    auto canonical = Mail::canonical_routing_mode(mode);
    if (!canonical) throw Refused{"“" + mode + "” is not a mail routing mode."};
    return *canonical;
}

std::optional<Zone::Zone> load_zone(const std::string& domain) {
    auto text = AcctUtils::Files::read_file(Zone::zone_path(domain));
    // No zone file is an ordinary case here: the listing then goes on without records.
    if (!text) return std::nullopt;
    return Zone::Zone(std::move(*text), domain);
}

// The addresses the zone gives a name.
std::set<std::string> addresses_of(const Zone::Zone& zone, const std::string& name) {
    std::set<std::string> out;
    for (const auto* r : zone.records_of(name))
        if ((r->type == "A" || r->type == "AAAA") && !r->rdata.empty()) out.insert(r->rdata[0]);
    return out;
}

// Whether an exchanger is this server: its host name, the domain itself,
// or a name of the zone that shares an address with the domain.
bool is_this_server(const std::string& exchanger, const std::string& domain, const std::string& host,
                    const Zone::Zone* zone) {
    // An unknown host name is empty and must not match, hence the extra test.
    if (exchanger == domain || (!host.empty() && exchanger == host)) return true;
    // The dot keeps the match to names below the domain: for "example.com", "mx.example.com"
    // passes and "myexample.com" does not. Other names are not looked up anywhere.
    if (!zone || !exchanger.ends_with("." + domain)) return false;
    const auto here = addresses_of(*zone, domain);
    // One shared address of either family is enough.
    for (const auto& a : addresses_of(*zone, exchanger))
        if (here.count(a)) return true;
    return false;
}

// Works out how mail for the domain is routed: "local" if an exchanger of the lowest priority is
// this server, "secondary" if only a higher-numbered one is, else "remote". With 10 pointing
// elsewhere and 20 pointing here, the result is "secondary".
json routing_facts(const std::string& domain, const json& entries, const Zone::Zone* zone) {
    std::optional<int> lowest;
    bool local_lowest = false;
    bool local_any = false;
    const auto hostname = Sys::Hostname::gethostname();
    const std::string host = hostname ? Zone::canonical_name(*hostname) : "";
    for (const auto& e : entries) {
        // Records other than MX and those whose priority could not be read have no say in the
        // result.
        if (e["type"] != "MX" || !e["priority"].is_number_integer()) continue;
        const int p = e["priority"].get<int>();
        const bool here = is_this_server(e["mxentry"].get<std::string>(), domain, host, zone);
        if (!lowest || p < *lowest) {
            lowest = p;
            // A new lowest priority discards what was known of the previous one; among equals, one
            // exchanger on this server suffices. So the order of the records does not matter.
            local_lowest = here;
        } else if (p == *lowest) {
            local_lowest = local_lowest || here;
        }
        local_any = local_any || here;
    }
    const std::string detected = local_lowest ? "local" : local_any ? "secondary" : "remote";
    const std::string mode = Email::MX::recorded_mode(domain).value_or("auto");
    // A recorded mode other than "auto" overrides the detection, but "detected" still reports what
    // the zone says.
    const std::string effective = mode == "auto" ? detected : mode;
    return {{"detected", detected},
            {"mxcheck", mode},
            {"local", effective == "local" ? 1 : 0},
            {"secondary", effective == "secondary" ? 1 : 0},
            {"remote", effective == "remote" ? 1 : 0},
            {"alwaysaccept", effective == "local" ? 1 : 0}};
}

json listing_of(const std::string& domain, const Zone::Zone* zone) {
    json entries = json::array();
    bool has_mx = false;
    if (zone) {
        for (const auto* r : zone->records_of(domain)) {
            json e = {{"type", r->type}, {"linenum", r->line}, {"priority", nullptr}, {"mxentry", nullptr}};
            if (r->type == "MX") {
                // A priority that cannot be read stays null, so the entry is listed but ignored by
                // routing_facts.
                if (auto p = r->mx_priority()) e["priority"] = *p;
                e["mxentry"] = r->mx_exchanger();
                has_mx = true;
            }
            entries.push_back(std::move(e));
        }
    }
    // A domain without MX records receives mail at its own name, so that implied entry is shown,
    // with -1 as it stands on no line. Its exchanger equals the domain, which makes the detected
    // routing "local". The same happens when there is no zone at all.
    if (!has_mx) entries.push_back({{"type", "MX"}, {"linenum", -1}, {"priority", 0}, {"mxentry", domain}});
    // The facts have to be taken before the entries are moved into the answer.
    json out = routing_facts(domain, entries, zone);
    out["entries"] = std::move(entries);
    return out;
}

std::vector<std::string> domains_of(const std::string& owner) {
    std::vector<std::string> out;
    auto map = AcctUtils::Files::load_map(Paths::resolve(AcctUtils::Files::USERDOMAINS_FILE), ":");
    // Without the map file the account simply has no domains to list.
    if (!map) return out;
    for (const auto& [domain, account] : *map)
        if (account == owner) out.push_back(domain);
    return out;
}

enum class Edit { Add, Change, Delete };

// Adds, changes or removes one MX record. All arguments are checked before the zone file is
// opened, so a bad request never holds the transaction; each edit that changes nothing is refused
// and nothing is saved.
json edit_zone(Edit edit, const Request& r) {
    // The lookups below use value(), which throws on anything but an object.
    if (!r.data.is_object()) throw Refused{"The request holds no arguments."};
    const json& a = r.data;
    const std::string domain = owned_domain(r, a.value("domain", json())).first;
    const std::string exchanger = exchanger_argument(a, "exchanger");
    const int priority = priority_argument(a, "priority");
    std::string oldexchanger;
    int oldpriority = 0;
    if (edit == Edit::Change) {
        oldexchanger = exchanger_argument(a, "oldexchanger");
        oldpriority = priority_argument(a, "oldpriority");
    }
    // Deleting a record never touches the routing mode, even if one is sent along.
    const std::string mode = edit == Edit::Delete ? "" : mode_argument(a, "alwaysaccept");

    // With no O_CREAT flag a domain without a zone gets no new file; open then yields nothing and
    // the request is refused.
    auto txn = Transaction::File::Raw::open(
        {.path = Zone::zone_path(domain), .sysopen_flags = 0, .restore_original_permissions = true});
    if (!txn) throw Refused{"The domain “" + domain + "” has no DNS zone."};
    // The zone is parsed from the data of the open transaction, so the edit applies to the same
    // text that is later replaced.
    Zone::Zone zone(txn->get_data(), domain);
    bool changed = false;
    switch (edit) {
        case Edit::Add:
            changed = zone.add_mx(priority, exchanger);
            if (!changed) throw Refused{"The MX entry “" + exchanger + "” of priority " + std::to_string(priority) + " already exists."};
            break;
        case Edit::Change:
            // The old pair picks the record and the new pair replaces it, for example 10
            // "mx1.example.com" by 20 "mx2.example.com".
            changed = zone.change_mx(oldpriority, oldexchanger, priority, exchanger);
            if (!changed)
                throw Refused{"The zone of “" + domain + "” has no MX entry “" + oldexchanger + "” of priority " +
                              std::to_string(oldpriority) + ", or already has the new one."};
            break;
        case Edit::Delete:
            changed = zone.remove_mx(priority, exchanger);
            if (!changed) throw Refused{"The zone of “" + domain + "” has no MX entry “" + exchanger + "” of priority " + std::to_string(priority) + "."};
            break;
    }
    // Secondary name servers fetch a zone again only when its serial has grown, so it is raised
    // with each edit, before the text is written out.
    const std::uint32_t serial = zone.raise_serial(std::time(nullptr));
    txn->set_data(zone.text());
    // Filled by check_zone only when it rejects the new text; this is how the handler below tells
    // a rejected zone from any other save error.
    std::string refused;
    try {
        txn->save_and_close_or_die({.validate_cr = [&](const std::string& path) {
            return check_zone(domain, path, refused);
        }});
    } catch (const std::exception&) {
        // Other failures, such as a write error, go on unchanged and are reported as errors of the
        // operation.
        if (refused.empty()) throw;
        throw Refused{"The new zone of “" + domain + "” was refused by the zone check: " + refused};
    }
    // The mode is recorded after the zone has been saved, so a refused zone leaves it as it was.
    // It is written only when it differs from the current one, where none recorded counts as
    // "auto".
    if (!mode.empty() && mode != Email::MX::recorded_mode(domain).value_or("auto"))
        Email::MX::record_mode(domain, mode);
    // Reads the zone again, so the routing facts reflect both the saved records and the mode
    // recorded just above.
    json data = listing(domain);
    data.erase("entries");
    data["domain"] = domain;
    data["exchanger"] = exchanger;
    data["priority"] = priority;
    data["serial"] = serial;
    return data;
}

json set_mode(const Request& r) {
    if (!r.data.is_object()) throw Refused{"The request holds no arguments."};
    const std::string domain = owned_domain(r, r.data.value("domain", json())).first;
    const std::string mode = mode_argument(r.data, "mode");
    if (mode.empty()) throw Refused{"The request names no mail routing mode."};
    // Recording comes before the listing, whose facts depend on the recorded mode.
    Email::MX::record_mode(domain, mode);
    json data = listing(domain);
    data.erase("entries");
    data["domain"] = domain;
    return data;
}

// A fetch operation: its data, or the refusal as a failed status.
void add_fetch(const char* function, std::function<json(const Request&)> op) {
    register_handler({std::string(Wrap::DEFAULT_NAMESPACE), Mail::MX_HELPER, function, AdminBin::FETCH_ACTION},
                     [function, op](const Request& r) {
                         try {
                             return Reply::ok(op(r));
                         } catch (const Refused& refused) {
                             // Fetch operations report each error as a failed status with a text;
                             // those registered by add_call answer with an exception and its type
                             // instead.
                             return Reply::failure(refused.why);
                         } catch (const std::exception& e) {
                             return Reply::failure(std::string(function) + " failed: " + Exception::get_string(e));
                         }
                     });
}

void add_call(const char* function, std::function<json(const Request&, const json& argument)> op) {
    register_handler({std::string(Wrap::DEFAULT_NAMESPACE), Mail::MX_HELPER, function, "call"},
                     [function, op](const Request& r) {
                         const auto args = r.call_args();
                         try {
                             // Only the first argument is used. A call without any passes null,
                             // which the operations refuse as the wrong type.
                             return Reply::values({op(r, args.empty() ? json() : args[0])});
                         } catch (const Refused& refused) {
                             return Reply::exception(INVALID_PARAMETER, refused.why);
                         } catch (const std::exception& e) {
                             return Reply::exception("Orvane::Exception::Generic",
                                                     std::string(function) + " failed: " + Exception::get_string(e));
                         }
                     });
}

json set_redirects(const Request& r, const json& map) {
    if (!map.is_object() || map.empty()) throw Refused{"The request names no domain and redirect."};
    // All pairs are checked and collected first, so one bad domain or host refuses the whole
    // request before the map is changed. Keys are normalised, so two spellings of a domain end up
    // as one entry.
    std::map<std::string, std::string> wanted;
    for (const auto& [domain, host] : map.items()) {
        const std::string owned = owned_domain(r, domain).first;
        const json h = host;
        if (!h.is_string() || !Mail::is_valid_exchanger(h.get<std::string>()))
            throw Refused{"The redirect of “" + owned + "” is not a host name."};
        wanted[owned] = Zone::canonical_name(h.get<std::string>());
    }
    Email::MX::change_map(Email::MX::MANUAL_MX_FILE, [&](auto& current) {
        // Existing redirects of these domains are overwritten and those of other domains stay.
        for (const auto& [d, h] : wanted) current[d] = h;
    });
    return wanted;
}

json unset_redirects(const Request& r, const json& list) {
    if (!list.is_array() || list.empty()) throw Refused{"The request names no domain."};
    std::vector<std::string> domains;
    // Every domain must belong to the caller before any redirect is removed.
    for (const auto& d : list) domains.push_back(owned_domain(r, d).first);
    json out = json::object();
    Email::MX::change_map(Email::MX::MANUAL_MX_FILE, [&](auto& current) {
        for (const auto& d : domains) {
            auto it = current.find(d);
            // Answers with the host that was removed, or null where there was no redirect, so it
            // has to be read before the erase.
            out[d] = it == current.end() ? json() : json(it->second);
            if (it != current.end()) current.erase(it);
        }
    });
    return out;
}

}  // namespace

// Runs the zone checker on the file at `path` and gives true only for a clean exit. On false,
// `why` always holds some text, since edit_zone takes an empty one to mean that the check did not
// reject the zone.
bool check_zone(const std::string& domain, const std::string& path, std::string& why) {
    try {
        SafeRun::Options o;
        o.program = ZONE_CHECK_PROGRAM;
        // In-zone integrity only (no lookups); an MX that is an address or
        // a CNAME fails.
        o.args = {"-i", "local", "-m", "fail", "-M", "fail", domain, path};
        o.timeout = ZONE_CHECK_TIMEOUT;
        o.user = "root";
        o.homedir = "/";
        SafeRun::Object run(o);
        // The exit status counts only if the program started and finished in time.
        if (!run.timed_out() && !run.exec_failed() && run.CHILD_ERROR() == 0) return true;
        why = run.stdout() + run.stderr();
        if (run.timed_out()) why += "The zone check did not finish in time.";
        if (why.empty()) why = "The zone check failed.";
    } catch (const std::exception& e) {
        // A check that cannot run counts as a refusal, so no unchecked zone is saved.
        why = "The zone check could not run: " + Exception::get_string(e);
    }
    return false;
}

json listing(const std::string& domain) {
    auto zone = load_zone(domain);
    // The pointer refers to the local zone, which outlives the call; null stands for no zone file.
    return listing_of(domain, zone ? &*zone : nullptr);
}

void register_handlers() {
    add_fetch(Mail::MXOps::LIST, [](const Request& r) {
        const std::string domain = owned_domain(r, r.data).first;
        return json{{domain, listing(domain)}};
    });
    add_fetch(Mail::MXOps::LIST_ALL, [](const Request& r) {
        // Any domain of the account serves to name it: the answer covers all the domains of that
        // domain's owner, also when the superuser asks.
        const std::string owner = owned_domain(r, r.data).second;
        json out = json::object();
        for (const auto& d : domains_of(owner)) out[d] = listing(d);
        return out;
    });
    add_fetch(Mail::MXOps::ADD, [](const Request& r) { return edit_zone(Edit::Add, r); });
    add_fetch(Mail::MXOps::CHANGE, [](const Request& r) { return edit_zone(Edit::Change, r); });
    add_fetch(Mail::MXOps::DELETE, [](const Request& r) { return edit_zone(Edit::Delete, r); });
    add_fetch(Mail::MXOps::SET_MODE, set_mode);
    add_call(Mail::MXOps::SET_REDIRECTS, set_redirects);
    add_call(Mail::MXOps::UNSET_REDIRECTS, unset_redirects);
}

}  // namespace Orvane::Wrapd::MXHandlers
