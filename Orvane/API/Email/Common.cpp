// The frame of the mail API: the requirements table, registration and the
// helpers every area shares.
#include <fcntl.h>

#include <cstdlib>
#include <ctime>

#include "Orvane/API.hpp"
#include "Orvane/API/Email.hpp"
#include "Orvane/API/Email/Outside.hpp"
#include "Orvane/AdminBin.hpp"
#include "Orvane/AdminBin/Call.hpp"
#include "Orvane/App.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Config/LoadOvUserFile.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/Orvane.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Quota/Test.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Security/Authz.hpp"
#include "Orvane/Transaction/File/Raw.hpp"
#include "Orvane/UserManager/Record.hpp"
#include "Orvane/UserManager/Storage.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::API::Email {

namespace Sets {
namespace {
Need mail_roles() { return Need::any({ROLE_MAIL, ROLE_MAIL_SEND}); }
Requirements with(std::optional<Need> role, std::optional<Need> feature, bool demo, bool node) {
    Requirements r;
    r.needs_role = std::move(role);
    r.needs_feature = std::move(feature);
    r.allow_demo = demo;
    if (node) r.worker_node_type = NODE_TYPE_MAIL;
    return r;
}
}  // namespace

Requirements A() { return with(Need::one(ROLE_MAIL), std::nullopt, true, true); }
Requirements B() { return with(Need::one(ROLE_MAIL), Need::one(FEATURE_POPACCTS), false, true); }
Requirements C() { return with(Need::one(ROLE_MAIL_SEND), Need::one(FEATURE_OUTGOING_CONTROL), false, true); }
Requirements D() { return with(Need::one(ROLE_MAIL), std::nullopt, false, true); }
Requirements F() { return with(mail_roles(), std::nullopt, true, true); }
Requirements G() { return with(mail_roles(), Need::one(FEATURE_FORWARDERS), false, true); }
Requirements H() { return with(mail_roles(), Need::one(FEATURE_DOMAIN_FORWARDERS), false, true); }
Requirements I() { return with(mail_roles(), Need::one(FEATURE_AUTORESPONDERS), false, true); }
Requirements J() { return with(mail_roles(), Need::one(FEATURE_LISTS), false, true); }
Requirements K() { return with(Need::one(ROLE_MAIL), Need::one(FEATURE_DEFAULT_ADDRESS), false, true); }
Requirements L() { return with(Need::one(ROLE_DNS), Need::one(FEATURE_MX), false, false); }
Requirements M() { return with(Need::one(ROLE_DNS), std::nullopt, true, false); }
}  // namespace Sets

namespace {

Requirements add_pop_entry() {
    Requirements r = Sets::B();
    r.analytics = Analytics{"email_account", "create", [](json& operation, const Args& args) {
                                const std::string domain = Value::to_text(args.get("domain"));
                                operation["domain"] = domain;
                                operation["domain_type"] = nullptr;
                                try {
                                    operation["domain_type"] =
                                        Outside::get().get_domain_type(account_user(), domain);
                                } catch (const std::exception&) {
                                    // The type is an annotation; a lookup failure leaves it empty.
                                }
                            }};
    return r;
}

std::map<std::string, Requirements> build_table() {
    std::map<std::string, Requirements> t;
    auto put = [&t](Requirements (*set)(), std::initializer_list<const char*> names) {
        for (const char* n : names) t[n] = set();
    };
    put(Sets::A, {"account_name", "browse_mailbox", "check_fastmail", "count_pops", "dispatch_client_settings",
                  "fetch_charmaps", "fts_rescan_mailbox", "get_charsets", "get_client_settings",
                  "get_default_email_quota", "get_default_email_quota_mib", "get_disk_usage",
                  "get_main_account_disk_usage", "get_main_account_disk_usage_bytes", "get_max_email_quota",
                  "get_max_email_quota_mib", "get_pop_quota", "get_webmail_settings",
                  "has_plaintext_authentication", "list_mail_domains", "list_pops", "list_pops_with_disk"});
    put(Sets::B, {"delete_held_messages", "delete_pop", "disable_mailbox_autocreate", "enable_mailbox_autocreate",
                  "get_held_message_count", "get_mailbox_autocreate", "passwd_pop", "set_manual_mx_redirects",
                  "suspend_incoming", "suspend_login", "unset_manual_mx_redirects", "unsuspend_incoming",
                  "unsuspend_login", "verify_password"});
    put(Sets::C, {"hold_outgoing", "release_outgoing", "suspend_outgoing", "unsuspend_outgoing"});
    put(Sets::D, {"edit_pop_quota"});
    put(Sets::F, {"count_auto_responders", "count_forwarders", "count_lists", "get_auto_responder",
                  "get_lists_total_disk_usage", "list_auto_responders", "list_default_address",
                  "list_domain_forwarders", "list_forwarders", "list_forwarders_backups", "list_lists"});
    put(Sets::G, {"add_forwarder", "delete_forwarder"});
    put(Sets::H, {"add_domain_forwarder", "delete_domain_forwarder"});
    put(Sets::I, {"add_auto_responder", "delete_auto_responder"});
    put(Sets::J, {"add_list", "add_mailman_delegates", "delete_list", "export_lists", "generate_mailman_otp",
                  "get_mailman_delegates", "has_delegated_mailman_lists", "passwd_list", "remove_mailman_delegates",
                  "set_list_privacy_options"});
    put(Sets::K, {"set_default_address"});
    put(Sets::L, {"add_mx", "change_mx", "delete_mx", "set_always_accept"});
    put(Sets::M, {"list_mxs"});
    t["add_pop"] = add_pop_entry();
    return t;
}

std::map<std::string, Requirements>& table() {
    static std::map<std::string, Requirements> t = build_table();
    return t;
}

RequirementsCheck& check_hook() {
    static RequirementsCheck check = verify_requirements;
    return check;
}

// One of the roles is enabled, else the roles component's error for all.
void verify_any_role(const std::vector<std::string>& roles) {
    const auto& component = Registry::provided<RolesInterface>(ROLES_MODULE);
    for (const auto& role : roles) {
        try {
            component.verify_roles_enabled({role});
            return;
        } catch (const Exception::Error&) {
        }
    }
    component.verify_roles_enabled(roles);
}

json feature_need(const Need& need) {
    if (need.match.empty() && need.names.size() == 1) return need.names.front();
    return {{"features", need.names},
            {"match", need.match.empty() ? std::string(Security::Authz::MATCH_ALL) : need.match}};
}

}  // namespace

const std::map<std::string, Requirements>& API() { return table(); }

namespace {
// The sub-account store's mail-service annotation of the address, through
// a service record of it (a name the record refuses has no annotation).
void drop_subaccount_annotation(const std::string& local_part, const std::string& domain) {
    std::optional<UserManager::Record> record;
    try {
        record.emplace(json{{"type", "service"}, {"username", local_part}, {"domain", domain}});
    } catch (const Exception::Error&) {
        return;
    }
    UserManager::Storage::delete_annotation(*record, "email");
}

Hooks default_hooks() {
    Hooks h;
    h.delete_subaccount_annotation = drop_subaccount_annotation;
    return h;
}

Hooks& hook_table() {
    static Hooks h = default_hooks();
    return h;
}
}  // namespace

const Hooks& hooks() { return hook_table(); }
void set_hooks(Hooks h) { hook_table() = std::move(h); }
void reset_hooks() { hook_table() = default_hooks(); }

void verify_requirements(const std::string& user, const Requirements& entry) {
    Security::Authz::Requirements r;
    if (entry.needs_role) {
        if (entry.needs_role->match == Security::Authz::MATCH_ANY)
            verify_any_role(entry.needs_role->names);
        else
            r.needs_role = entry.needs_role->names;
    }
    if (entry.needs_feature) r.needs_feature = feature_need(*entry.needs_feature);
    r.allow_demo = entry.allow_demo;
    Security::Authz::verify_user_meets_requirements(user, r);
}

void set_requirements_check(RequirementsCheck check) { check_hook() = std::move(check); }
void reset_requirements_check() { check_hook() = verify_requirements; }

namespace {
std::map<std::string, Function>& functions() {
    static std::map<std::string, Function> f;
    return f;
}
bool checked_call(const std::string& name, Function fn, Args& args, Result& result) {
    auto it = API().find(name);
    if (it != API().end() && check_hook()) check_hook()(account_user(), it->second);
    return fn(args, result);
}
}  // namespace

bool register_function(const std::string& name, Function fn, std::optional<Requirements> entry, bool to_dispatcher) {
    if (entry) table()[name] = std::move(*entry);
    functions()[name] = fn;
    if (!to_dispatcher) return true;
    return API::register_function(MODULE, name,
                                  [name, fn](Args& args, Result& result) { return checked_call(name, fn, args, result); });
}

Function find_function(const std::string& name) {
    auto it = functions().find(name);
    return it == functions().end() ? nullptr : it->second;
}

Result run(const std::string& name, const json& args) {
    Result result;
    Function fn = find_function(name);
    if (!fn) {
        result.error("The function “[_1]” does not exist.", {name});
        result.status(false);
        return result;
    }
    try {
        Args a(args);
        result.status(checked_call(name, fn, a, result));
    } catch (const std::exception& e) {
        result.error_from_exception(e);
        result.status(false);
    }
    return result;
}

bool is_webmail() { return App::is_webmail(); }

Account current_account() {
    if (hooks().account) return hooks().account();
    Account a;
    if (Orvane::initcp_has_run()) {
        // The package root's globals of the account initcp was run for.
        a.user = Orvane::user;
        a.homedir = Orvane::homedir.get();
        a.authuser = Orvane::authuser.empty() ? Orvane::user : Orvane::authuser;
        a.ovdata = Orvane::OVDATA.is_object() ? Orvane::OVDATA : json::object();
        a.domains = Orvane::DOMAINS;
        return a;
    }
    a.user = PwCache::getusername().value_or("");
    a.homedir = PwCache::gethomedir().value_or("");
    const char* remote = std::getenv("REMOTE_USER");
    a.authuser = remote && *remote ? remote : a.user;
    try {
        const auto data = Config::LoadOvUserFile::loadovuserfile(a.user);
        a.ovdata = data.data();
        a.domains = data.domains_ar();
    } catch (const std::exception&) {
        a.ovdata = json::object();
    }
    // The account file names the main domain DOMAIN; initcp adds DNS.
    if (!a.ovdata.contains("DNS")) a.ovdata["DNS"] = a.ovdata.value("DOMAIN", json(""));
    return a;
}

std::string account_user() { return current_account().user; }
std::string account_authuser() { return current_account().authuser; }
json ovdata() { return current_account().ovdata; }
std::vector<std::string> account_domains() { return current_account().domains; }

std::string main_domain() {
    const json o = ovdata();
    return o.is_object() && o.contains("DNS") ? Value::to_text(o["DNS"]) : std::string();
}

std::string homedir() { return current_account().homedir; }

bool is_account_domain(std::string_view domain) {
    if (domain.empty()) return false;
    for (const auto& d : account_domains())
        if (d == domain) return true;
    return domain == main_domain();
}

bool require_account_domain(const std::string& domain, Result& result) {
    if (is_account_domain(domain)) return true;
    result.error("The domain “[_1]” does not belong to this account.", {domain});
    return false;
}

std::string _getdomain(std::string_view address) {
    auto at = address.find('@');
    return at == std::string_view::npos ? std::string() : std::string(address.substr(at + 1));
}

std::pair<bool, std::string> _quotatest() {
    const std::string saved = Orvane::context;
    Orvane::context = "email";
    auto outcome = Quota::Test::quotatest(homedir().empty() ? std::nullopt
                                                          : std::optional<std::string>(Paths::resolve(homedir())));
    Orvane::context = saved;
    return {outcome.ok, outcome.error};
}

bool quota_allows_change(Result& result) {
    auto [ok, reason] = _quotatest();
    if (!ok) result.raw_error(reason);
    return ok;
}

bool RegexArgument::matches(std::string_view subject) const {
    return !given || (re && re->try_matches(subject).value_or(false));
}

RegexArgument regex_argument(const Args& args, Result& result) {
    RegexArgument p;
    const std::string src = Value::to_text(args.get("regex"));
    if (src.empty()) return p;
    p.given = true;
    try {
        p.re.emplace(src);
    } catch (const std::exception&) {
        result.error("“[_1]” is not a valid pattern.", {src});
        p.ok = false;
    }
    return p;
}

long today_day_number() { return static_cast<long>(std::time(nullptr) / 86400); }

std::unique_ptr<Transaction::File::Raw> open_account_file_for_change(const std::string& path, bool create) {
    return Transaction::File::Raw::open(
        {.path = path, .permissions = ACCOUNT_FILE_MODE, .sysopen_flags = create ? O_CREAT : 0});
}

void replace_account_file(Transaction::File::Raw& txn, std::string data) {
    if (!data.empty() && data.back() != '\n') data += '\n';
    txn.set_data(std::move(data));
    txn.save_and_close_or_die();
}

bool line_is_for(std::string_view line, std::string_view local_part) {
    return !local_part.empty() && line.size() > local_part.size() && line.starts_with(local_part) &&
           line[local_part.size()] == ':';
}

json admin_call(const char* op, const std::vector<json>& args) {
    return AdminBin::Call::call(ADMIN_NAMESPACE, ADMIN_MODULE, op, args);
}

namespace {
void auth_cache_call(const char* op, const std::string& address, Result& result) {
    try {
        admin_call(op, {address});
    } catch (const std::exception& e) {
        result.raw_message(Exception::localize("The system could not log out “[_1]” or clear its login cache: [_2]",
                                               {address, Exception::get_string(e)}));
    }
}
}  // namespace

void _clear_dovecot_auth_cache(const std::string& address, Result& result) {
    auth_cache_call(Ops::CLEAR_AUTH_CACHE, address, result);
}

void _logout_and_clear_dovecot_auth_cache(const std::string& address, Result& result) {
    auth_cache_call(Ops::LOGOUT_SESSIONS, address, result);
    auth_cache_call(Ops::CLEAR_AUTH_CACHE, address, result);
}

void _set_permissions_on_email_files(const std::string& domain, const std::string& local_part, Result& result) {
    auto answer = AdminBin::run_adminbin_with_status(ADMIN_MODULE, Ops::FIX_MAIL_PERMS, {local_part + "@" + domain});
    if (!answer.status) {
        throw Exception::Generic::raw("The system could not fix the mail files of “" + local_part + "@" + domain +
                                      "”: " + answer.statusmsg + " " + answer.error);
    }
    if (!answer.data.is_null()) result.raw_message(Value::to_text(answer.data));
}

}  // namespace Orvane::API::Email
