// MX entries: listings and changes of the account's mail exchangers and
// routing modes, all made by the privileged MX helper.
#include "Orvane/API/Email/MX.hpp"

#include "Orvane/API/Email.hpp"
#include "Orvane/AdminBin.hpp"
#include "Orvane/AdminBin/Call.hpp"
#include "Orvane/Orvane.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Validate/Domain/Normalize.hpp"
#include "Orvane/Validate/Domain/Tiny.hpp"
#include "Orvane/Validate/IP/v4.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::API::Email {
namespace {

using json = nlohmann::json;

constexpr const char* MAIL_CONTEXT = "email";

std::string required_text(const Args& args, std::string_view key) {
    return Value::to_text(args.get_length_required(key));
}

// Restores the error context on leaving.
class ContextScope {
public:
    explicit ContextScope(std::string context) : saved_(Orvane::context) { Orvane::context = std::move(context); }
    ~ContextScope() { Orvane::context = saved_; }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    std::string saved_;
};

bool check_exchanger(const std::string& name, std::string_view argument, Result& result) {
    if (Validate::IP::v4::is_valid_ipv4(name)) {
        result.error("The “[_1]” argument is the IP address “[_2]”: a mail exchanger must be a host name.",
                     {std::string(argument), name});
        return false;
    }
    if (is_valid_exchanger(name)) return true;
    result.error("The “[_1]” argument “[_2]” is not a valid host name.", {std::string(argument), name});
    return false;
}

bool check_priority(const Args& args, std::string_view argument, int& out, Result& result) {
    auto p = mx_priority(args.get(argument));
    if (!p) {
        result.error("The “[_1]” argument must be a whole number from 0 to [_2].",
                     {std::string(argument), MAX_MX_PRIORITY});
        return false;
    }
    out = *p;
    return true;
}

// The helper's status answer to a change: its data, or its error.
bool finish_change(const AdminBin::StatusMap& answer, Result& result) {
    if (answer.status) {
        result.data(answer.data);
        return true;
    }
    result.raw_error(answer.error.empty() ? answer.statusmsg : answer.error);
    return false;
}

AdminBin::StatusMap change_call(const char* op, const json& request) {
    return AdminBin::fetch_adminbin_nocache_with_status(MX_HELPER, {}, op, AdminBin::Format::Data, {request});
}

std::string current_mode(const std::string& domain) {
    const auto& mx = Registry::provided<MXCheckInterface>(MXCHECK_MODULE);
    return mx.get_mxcheck_configuration(domain, account_user(), ovdata());
}

enum class MxOp { Add, Change };

bool _mxac(MxOp op, const Args& args, Result& result) {
    const std::string domain = required_text(args, "domain");
    const std::string exchanger = required_text(args, "exchanger");
    if (!check_exchanger(exchanger, "exchanger", result)) return false;
    std::string oldexchanger;
    if (op == MxOp::Change) {
        oldexchanger = required_text(args, "oldexchanger");
        if (!check_exchanger(oldexchanger, "oldexchanger", result)) return false;
    }
    if (!require_account_domain(domain, result)) return false;
    int priority = 0;
    int oldpriority = 0;
    if (!check_priority(args, "priority", priority, result)) return false;
    if (op == MxOp::Change && !check_priority(args, "oldpriority", oldpriority, result)) return false;

    const json given = args.get("alwaysaccept");
    const std::string alwaysaccept =
        given.is_null() || Value::to_text(given).empty() ? current_mode(domain) : Value::to_text(given);

    json request = {{"domain", domain}, {"exchanger", exchanger}, {"priority", priority}, {"alwaysaccept", alwaysaccept}};
    if (op == MxOp::Change) {
        request["oldexchanger"] = oldexchanger;
        request["oldpriority"] = oldpriority;
    }
    return finish_change(change_call(op == MxOp::Add ? MXOps::ADD : MXOps::CHANGE, request), result);
}

json as_map(json listing) { return listing.is_object() ? listing : json::object(); }

json facts_of(const json& listing, std::string_view key) {
    return listing.is_object() && listing.contains(key) ? listing[std::string(key)] : json();
}

json domain_record(const std::string& domain, const json& listing, bool skip_unnumbered) {
    json entries = json::array();
    const json all = facts_of(listing, "entries");
    if (all.is_array()) {
        for (const auto& e : all) {
            if (!e.is_object() || Value::to_text(e.value("type", json())) != MX_TYPE) continue;
            if (skip_unnumbered && Value::to_number(e.value("linenum", json())) == -1) continue;
            const std::size_t count = entries.size() + 1;
            entries.push_back({{"domain", domain},
                               {"priority", e.value("priority", json())},
                               {"mx", e.value("mxentry", json())},
                               {"entrycount", count},
                               {"row", count % 2 ? MX_ROW_ODD : MX_ROW_EVEN}});
        }
    }
    json record = {{"status", 1}, {"statusmsg", MX_LIST_STATUSMSG}, {"domain", domain}};
    for (const char* fact : {"local", "remote", "secondary", "detected", "mxcheck", "alwaysaccept"})
        record[fact] = facts_of(listing, fact);
    record["mx"] = entries.empty() ? json() : entries[0]["mx"];
    record["entries"] = std::move(entries);
    return record;
}

}  // namespace

std::optional<std::string> canonical_routing_mode(std::string_view mode) {
    if (mode == "1") return "local";
    if (mode == "0") return "auto";
    if (mode == "backup") return "secondary";
    for (std::string_view m : MX_ROUTING_MODES)
        if (m == mode) return std::string(mode);
    return std::nullopt;
}

bool is_valid_exchanger(std::string_view name) {
    if (!name.empty() && name.back() == '.') name.remove_suffix(1);
    if (name.empty() || name.back() == '.' || Validate::IP::v4::is_valid_ipv4(name)) return false;
    return static_cast<bool>(Validate::Domain::Tiny::validdomainname(name, true));
}

std::optional<int> mx_priority(const json& value) {
    if (value.is_null()) return 0;
    if (value.is_number_integer()) {
        const auto n = value.get<long long>();
        if (n < 0 || n > MAX_MX_PRIORITY) return std::nullopt;
        return static_cast<int>(n);
    }
    if (!value.is_string()) return std::nullopt;
    const std::string& s = value.get_ref<const std::string&>();
    if (s.empty()) return 0;
    if (s.size() > 5) return std::nullopt;
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n > MAX_MX_PRIORITY) return std::nullopt;
    return n;
}

json _listmx(const std::string& domain) {
    return as_map(AdminBin::adminfetchnocache(MX_HELPER, {}, MXOps::LIST, AdminBin::Format::Data, {domain}));
}

json _listmxs() {
    return as_map(AdminBin::adminfetchnocache(MX_HELPER, {}, MXOps::LIST_ALL, AdminBin::Format::Data, {main_domain()}));
}

bool list_mxs(Args& args, Result& result) {
    const std::string only = Validate::Domain::Normalize::normalize(Value::to_text(args.get("domain")));
    if (!only.empty() && !require_account_domain(only, result)) return false;
    const bool skip_unnumbered = Value::is_true(args.get("skip_unnumbered"));
    const json listings = only.empty() ? _listmxs() : _listmx(only);
    json records = json::array();
    for (const auto& [domain, listing] : listings.items()) {  // a map: sorted by domain
        if (!only.empty() && domain != only) continue;
        records.push_back(domain_record(domain, listing, skip_unnumbered));
    }
    result.data(std::move(records));
    return true;
}

bool add_mx(Args& args, Result& result) { return _mxac(MxOp::Add, args, result); }

bool change_mx(Args& args, Result& result) { return _mxac(MxOp::Change, args, result); }

bool delete_mx(Args& args, Result& result) {
    const std::string domain = required_text(args, "domain");
    const std::string exchanger = required_text(args, "exchanger");
    if (!check_exchanger(exchanger, "exchanger", result)) return false;
    if (!require_account_domain(domain, result)) return false;
    int priority = 0;
    if (!check_priority(args, "priority", priority, result)) return false;
    return finish_change(
        change_call(MXOps::DELETE, {{"domain", domain}, {"exchanger", exchanger}, {"priority", priority}}), result);
}

bool set_always_accept(Args& args, Result& result) {
    ContextScope context(MAIL_CONTEXT);
    const std::string domain = required_text(args, "domain");
    if (!require_account_domain(domain, result)) return false;
    if (args.exists("mxcheck") && args.exists("alwaysaccept")) {
        result.error("Specify either the “[_1]” or the “[_2]” argument, not both.", {"mxcheck", "alwaysaccept"});
        return false;
    }
    const json mxcheck = args.exists("mxcheck") ? args.get("mxcheck") : json(0);
    const json alwaysaccept = args.exists("alwaysaccept") ? args.get("alwaysaccept") : json(0);
    const std::string mode = Value::to_text(Value::is_true(mxcheck) ? mxcheck : alwaysaccept);
    if (!canonical_routing_mode(mode)) {
        std::string allowed;
        for (std::string_view m : MX_ROUTING_MODES) allowed += (allowed.empty() ? "" : ", ") + std::string(m);
        result.error("The mail routing mode must be one of the following: [_1]", {allowed});
        return false;
    }
    const auto answer = change_call(MXOps::SET_MODE, {{"domain", domain}, {"mode", mode}});
    if (!answer.status) {
        result.raw_error(answer.error.empty() ? answer.statusmsg : answer.error);
        return false;
    }
    const json set = answer.data.is_object() ? answer.data.value("mxcheck", json()) : json();
    if (!Orvane::OVDATA.is_object()) Orvane::OVDATA = json::object();
    Orvane::OVDATA[std::string(MXCHECK_SETTING_PREFIX) + domain] = set;
    result.data(answer.data);
    return true;
}

bool set_manual_mx_redirects(Args& args, Result& result) {
    const json redirects = args.map_length_required_multiple_to_key_values("domain", "redirect");
    result.data(AdminBin::Call::call(ADMIN_NAMESPACE, MX_HELPER, MXOps::SET_REDIRECTS, {redirects}));
    return true;
}

bool unset_manual_mx_redirects(Args& args, Result& result) {
    const json domains = args.get_length_required_multiple("domain");
    result.data(AdminBin::Call::call(ADMIN_NAMESPACE, MX_HELPER, MXOps::UNSET_REDIRECTS, {domains}));
    return true;
}

void register_mx_functions() {
    const std::pair<const char*, Function> functions[] = {
        {"list_mxs", list_mxs},
        {"add_mx", add_mx},
        {"change_mx", change_mx},
        {"delete_mx", delete_mx},
        {"set_always_accept", set_always_accept},
        {"set_manual_mx_redirects", set_manual_mx_redirects},
        {"unset_manual_mx_redirects", unset_manual_mx_redirects},
    };
    for (const auto& [name, fn] : functions) register_function(name, fn);
}

}  // namespace Orvane::API::Email
