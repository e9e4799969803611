// Orvane::API::Email: the in-process mail API of the panel.
//
// Every function is one API call of module "Email" with the dispatcher's
// signature: it reads its arguments from the Args, puts its data and texts
// into the Result and returns true, or returns false after putting one error
// into the Result. Failures deeper down (an unknown account, a transaction
// that cannot be opened) are thrown and left to the dispatcher.
//
// The functions act for the running panel account (current_account(): its
// name, home, account data and domains, and the logged-in user). They run
// as that account, never as the superuser. In the webmail application they
// act on the logged-in address only.
//
// Each function has an entry in the requirements table API(): the server
// role and account feature it needs, whether a demonstration account may
// call it and the kind of server node that runs it. Functions register
// themselves with their entry from the file of their area
// (Orvane/API/Email/*.cpp); register_function() is the one place that adds
// to the table and to the dispatcher, and has every registered call checked
// against its entry before it runs.
//
// Per-domain account files (Orvane::Email::Files): every change replaces the
// whole file durably under the file's lock, mode ACCOUNT_FILE_MODE, owner and
// group kept.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/API/Email/Outside.hpp"
#include "Orvane/Args.hpp"
#include "Orvane/Regex.hpp"
#include "Orvane/Result.hpp"

namespace Orvane::Transaction::File {
class Raw;
}
namespace Orvane::StringFunc {
class LineIterator;
}

namespace Orvane::API::Email {

using json = nlohmann::json;
using Function = bool (*)(Args&, Result&);

inline constexpr const char* MODULE = "Email";

// --- The requirements table ----------------------------------------------

// A role or feature need: one name, or a list of which `match` must hold
// ("all" or "any").
struct Need {
    std::vector<std::string> names;
    std::string match;  // "" for a single name
    static Need one(std::string name) { return {{std::move(name)}, ""}; }
    static Need any(std::vector<std::string> names) { return {std::move(names), "any"}; }
};

struct Analytics {
    std::string noun;
    std::string verb;
    // Annotates the dispatcher's operation record with what it records of
    // the call's arguments.
    std::function<void(json& operation, const Args& args)> get_payload;
};

struct Requirements {
    std::optional<Need> needs_role;
    std::optional<Need> needs_feature;
    bool allow_demo = false;
    std::optional<std::string> worker_node_type;
    std::optional<Analytics> analytics;
};

// Role, feature and node-type names of the table.
inline constexpr const char* ROLE_MAIL = "MailReceive";
inline constexpr const char* ROLE_MAIL_SEND = "MailSend";
inline constexpr const char* ROLE_DNS = "DNS";
inline constexpr const char* FEATURE_POPACCTS = "popaccts";
inline constexpr const char* FEATURE_OUTGOING_CONTROL = "email_outgoing_control";
inline constexpr const char* FEATURE_FORWARDERS = "forwarders";
inline constexpr const char* FEATURE_DOMAIN_FORWARDERS = "emaildomainfwd";
inline constexpr const char* FEATURE_AUTORESPONDERS = "autoresponders";
inline constexpr const char* FEATURE_LISTS = "lists";
inline constexpr const char* FEATURE_DEFAULT_ADDRESS = "defaultaddress";
inline constexpr const char* FEATURE_MX = "changemx";
inline constexpr const char* NODE_TYPE_MAIL = "Mail";

// The shared sets of entries.
namespace Sets {
Requirements A();  // mail role, demo allowed, node type
Requirements B();  // mail-accounts feature, mail role, node type
Requirements C();  // outgoing-control feature, sending role, node type
Requirements D();  // mail role, node type
Requirements F();  // role list, demo allowed, node type
Requirements G();  // forwarders feature, role list, node type
Requirements H();  // domain-forwarders feature, role list, node type
Requirements I();  // autoresponders feature, role list, node type
Requirements J();  // lists feature, role list, node type
Requirements K();  // default-address feature, mail role, node type
Requirements L();  // MX feature, DNS role
Requirements M();  // demo allowed, DNS role
}  // namespace Sets

// The table: function name -> its entry (functions without an entry are
// absent).
const std::map<std::string, Requirements>& API();

// Checks `user` against an entry through the authorization guards
// (Orvane::Security::Authz::verify_user_meets_requirements): the roles (a
// list with match "any": one of them enabled), the feature or features, and
// unless allow_demo a non-demonstration account; node types count as
// present. Throws the guards' exceptions when a need is not met.
void verify_requirements(const std::string& user, const Requirements& entry);

// The check every registered call runs first (default verify_requirements,
// with the running account's name). Tests replace it.
using RequirementsCheck = std::function<void(const std::string& user, const Requirements& entry)>;
void set_requirements_check(RequirementsCheck check);
void reset_requirements_check();

// Adds `name` to the table (when `entry` is given) and, unless
// `to_dispatcher` is false, to the dispatcher under module "Email", checked
// against its entry. Returns true, for use from a namespace-scope
// initialiser.
bool register_function(const std::string& name, Function fn, std::optional<Requirements> entry = std::nullopt,
                       bool to_dispatcher = true);
// The package's function of that name (registered or not with the
// dispatcher), or nullptr.
Function find_function(const std::string& name);
// Runs one of the package's functions as the dispatcher does: a thrown
// failure becomes the result's error and status 0.
Result run(const std::string& name, const json& args);

// Registers every function of this package with the dispatcher (once).
void register_all();

// --- Hooks -------------------------------------------------------------------

// The running panel account, as the package root's per-account globals
// give it (Orvane::user, homedir, authuser, OVDATA, DOMAINS).
struct Account {
    std::string user;
    std::string homedir;   // a production path ("/home/bob")
    std::string authuser;  // the logged-in user; in webmail a mail address
    json ovdata = json::object();
    std::vector<std::string> domains;
};

// What the package asks of neighbouring packages, filled in by them:
// - account: who the functions act for. Unset, it is the package root's
//   globals once Orvane::initcp has run, else the effective user's password
//   entry and account data file (authuser: REMOTE_USER when set, else the
//   user). Tests set it.
// - delete_subaccount_annotation: drops the sub-account store's
//   mail-service annotation of a deleted mail account; default the store's
//   (Orvane::UserManager::Storage::delete_annotation). Throws as it.
struct Hooks {
    std::function<Account()> account;
    std::function<void(const std::string& local_part, const std::string& domain)> delete_subaccount_annotation;
};
const Hooks& hooks();
void set_hooks(Hooks h);
void reset_hooks();

// --- The frame the functions share ---------------------------------------

// True in the webmail application (the functions then act on authuser).
bool is_webmail();
// The running account (hooks().account, else the default above).
Account current_account();
std::string account_user();
std::string account_authuser();
json ovdata();
std::vector<std::string> account_domains();
// The main domain (OVDATA "DNS").
std::string main_domain();
// The account's home directory ("" when unknown).
std::string homedir();
// True when `domain` is one of the account's domains.
bool is_account_domain(std::string_view domain);
// The same, else false with the error that the domain is not the account's.
bool require_account_domain(const std::string& domain, Result& result);

// The domain part of an address ("" without '@').
std::string _getdomain(std::string_view address);

// The disk-quota probe of the account's home, as (ok, reason).
std::pair<bool, std::string> _quotatest();
// The probe for a call that writes: false with its reason as a raw error.
bool quota_allows_change(Result& result);

// The "regex" argument of a listing call, compiled once. An invalid
// pattern leaves ok false with the error in the result.
struct RegexArgument {
    bool given = false;
    bool ok = true;
    std::optional<Regex::Pattern> re;
    // True without a pattern; a match that hits the limits is no match.
    bool matches(std::string_view subject) const;
};
RegexArgument regex_argument(const Args& args, Result& result);

// The mail-account application's name for password strength.
inline constexpr const char* STRENGTH_APP = "pop";

// Account file lines.
inline constexpr mode_t ACCOUNT_FILE_MODE = 0640;
inline constexpr std::string_view SHADOW_TAIL = "::::::";
// The hash stored for an account that has no password (crypt(3) refuses it).
inline constexpr std::string_view NO_PASSWORD_PLACEHOLDER = "*";
// Today's day number (whole days since 1970-01-01).
long today_day_number();

// Opens an account file for a whole-file change under its lock (mode
// ACCOUNT_FILE_MODE, owner and group kept); nothing when it does not exist
// and `create` is false. Throws the transaction's exceptions.
std::unique_ptr<Transaction::File::Raw> open_account_file_for_change(const std::string& path, bool create);
// Replaces the file's whole text (a final newline added when missing)
// durably, then closes it. Throws the save's exceptions; the file is then
// as it was.
void replace_account_file(Transaction::File::Raw& txn, std::string data);
// True when an account-file line is the login's ("login:...").
bool line_is_for(std::string_view line, std::string_view local_part);

// Privileged helper operations of the mail module (each takes the address).
inline constexpr const char* ADMIN_NAMESPACE = "Orvane";
inline constexpr const char* ADMIN_MODULE = "mail";
namespace Ops {
inline constexpr const char* SUSPEND_OUTGOING = "SUSPEND_OUTGOING";
inline constexpr const char* UNSUSPEND_OUTGOING = "UNSUSPEND_OUTGOING";
inline constexpr const char* HOLD_OUTGOING = "HOLD_OUTGOING";
inline constexpr const char* RELEASE_OUTGOING = "RELEASE_OUTGOING";
inline constexpr const char* GET_HELD_MESSAGE_COUNT = "GET_HELD_MESSAGE_COUNT";
inline constexpr const char* DELETE_HELD_MESSAGES = "DELETE_HELD_MESSAGES";
inline constexpr const char* CLEAR_AUTH_CACHE = "CLEAR_AUTH_CACHE";
inline constexpr const char* LOGOUT_SESSIONS = "LOGOUT_SESSIONS";
inline constexpr const char* FIX_MAIL_PERMS = "FIX_MAIL_PERMS";
inline constexpr const char* SEND_CLIENT_CONFIG = "SEND_CLIENT_CONFIG";
inline constexpr const char* SCHEDULE_REBUILD = "SCHEDULE_MAIL_CONFIG_REBUILD";
inline constexpr const char* REMOVE_AUTHN_LINKS = "REMOVE_AUTHN_LINKS";
inline constexpr const char* REMOVE_WEBMAIL_DATA = "REMOVE_WEBMAIL_DATA";
inline constexpr const char* STATS_DB_STATUS = "STATS_DB_STATUS";
inline constexpr const char* TERMINATE_MAILBOX_SESSIONS = "TERMINATE_MAILBOX_SESSIONS";
inline constexpr const char* TRACE_DELIVERY = "TRACE_DELIVERY";
inline constexpr const char* FTS_RESCAN_MAILBOX = "FTS_RESCAN_MAILBOX";
// Takes a domain: 1 when the calling account owns it, else 0.
inline constexpr const char* OWNS_DOMAIN = "OWNS_DOMAIN";
}  // namespace Ops

// One call of the mail helper (Orvane::AdminBin::Call::call). Throws as it.
json admin_call(const char* op, const std::vector<json>& args);

// Clears the mail server's authentication cache of an address; with
// `logout`, logs its sessions out first. A failure becomes a raw message
// naming the address; never throws.
void _clear_dovecot_auth_cache(const std::string& address, Result& result);
void _logout_and_clear_dovecot_auth_cache(const std::string& address, Result& result);

// Fixes the owner and modes of an account's mail files through the helper.
// Throws Exception::Generic built from the helper's failure.
void _set_permissions_on_email_files(const std::string& domain, const std::string& local_part, Result& result);

// The shadow-file walk of the login calls: checks the account exists,
// opens the domain's shadow file (for a change: under its lock), runs
// `callback` over its lines and throws Exception::Generic naming the file
// and the address when the callback never stopped (no line for the login).
struct ShadowWalk {
    std::unique_ptr<Transaction::File::Raw> txn;  // for a change
    std::string text;
    bool changed = false;
    ShadowWalk();
    ShadowWalk(ShadowWalk&&) noexcept;
    ~ShadowWalk();
};
ShadowWalk _do_shadow_operation_backend(const std::string& local_part, const std::string& domain, bool for_change,
                                        const std::function<void(StringFunc::LineIterator&)>& callback);
// The walk for a change; a changed text replaces the file.
void _do_rw_shadow_operation(const std::string& local_part, const std::string& domain,
                             const std::function<void(StringFunc::LineIterator&)>& callback);

// --- The functions ---------------------------------------------------------

// Passwords, quotas, suspension and held mail.
bool passwd_pop(Args& args, Result& result);
bool verify_password(Args& args, Result& result);
bool suspend_login(Args& args, Result& result);
bool unsuspend_login(Args& args, Result& result);
bool get_pop_quota(Args& args, Result& result);
bool edit_pop_quota(Args& args, Result& result);
bool get_max_email_quota(Args& args, Result& result);
bool get_max_email_quota_mib(Args& args, Result& result);
bool get_default_email_quota(Args& args, Result& result);
bool get_default_email_quota_mib(Args& args, Result& result);
bool suspend_incoming(Args& args, Result& result);
bool unsuspend_incoming(Args& args, Result& result);
bool suspend_outgoing(Args& args, Result& result);
bool unsuspend_outgoing(Args& args, Result& result);
bool hold_outgoing(Args& args, Result& result);
bool release_outgoing(Args& args, Result& result);
bool get_held_message_count(Args& args, Result& result);
bool delete_held_messages(Args& args, Result& result);

// Listing.
bool list_pops(Args& args, Result& result);
bool list_pops_with_disk(Args& args, Result& result);
bool list_mail_domains(Args& args, Result& result);
bool get_disk_usage(Args& args, Result& result);
bool get_main_account_disk_usage(Args& args, Result& result);
bool get_main_account_disk_usage_bytes(Args& args, Result& result);
bool count_pops(Args& args, Result& result);
// Fill the disk and human-readable fields, and the restriction fields, of
// a listing record.
void _populate_record_with_disk_data(json& record, const json& disk_mtime, double used, const std::string& none_text,
                                     bool no_human_readable_keys);
void _populate_record_with_suspend_data(json& record, const json& db_record);

// Creating and deleting mail accounts.
bool add_pop(Args& args, Result& result);
bool delete_pop(Args& args, Result& result);

// Client and webmail settings.
bool dispatch_client_settings(Args& args, Result& result);
bool get_client_settings(Args& args, Result& result);
bool get_webmail_settings(Args& args, Result& result);
bool get_mailbox_autocreate(Args& args, Result& result);
bool enable_mailbox_autocreate(Args& args, Result& result);
bool disable_mailbox_autocreate(Args& args, Result& result);
bool fetch_charmaps(Args& args, Result& result);
bool get_charsets(Args& args, Result& result);
bool has_plaintext_authentication(Args& args, Result& result);
bool check_fastmail(Args& args, Result& result);
bool list_system_filter_info(Args& args, Result& result);
bool stats_db_status(Args& args, Result& result);
bool terminate_mailbox_sessions(Args& args, Result& result);

// Mailbox browsing and filter tracing. `account` is "" or the account's own
// name (the whole account) or an existing mail account of it; anything else
// is an error (Exception::InvalidParameter) and nothing is made.
// browse_mailbox: the folder records of `dir` (below the account's mail
// base; a folder that is not a directory there is an error naming it);
// BROWSE_NOTHING lists nothing. trace_filter: data {"trace": text} for the
// account's filter file (without an account: the main domain's file in
// VFILTERS_DIR); a failed trace is a raw error. list_filters_backups: a
// {"domain"} record per domain of the account that has a filter file.
// trace_delivery: the helper's route of `recipient` (required, a valid
// remote address). fts_rescan_mailbox: the helper's answer to a full-text
// rescan of `account` (webmail: the logged-in address; default: authuser).
inline constexpr std::string_view BROWSE_NOTHING = "--";
bool browse_mailbox(Args& args, Result& result);
bool trace_filter(Args& args, Result& result);
bool list_filters_backups(Args& args, Result& result);
bool trace_delivery(Args& args, Result& result);
bool fts_rescan_mailbox(Args& args, Result& result);
// The names ordered by their lower-cased form.
std::vector<std::string> _case_insensitive_directory_node_sort(std::vector<std::string> names);
// The filter file trace_filter reads for `account`. Throws as browse_mailbox.
std::string _trace_filter_file(const std::string& account);
// 1 when `subaddress` holds no character the layout of the mail directory
// `basedir` (a production path) forbids, else 0.
int _is_dest_subaddress_valid(std::string_view subaddress, const std::string& basedir);
// Registers the functions above (called by register_all).
void register_mailbox_functions();

// Mailing lists and delegates (helpers in Orvane/API/Email/Lists.hpp).
bool list_lists(Args& args, Result& result);
bool count_lists(Args& args, Result& result);
bool get_lists_total_disk_usage(Args& args, Result& result);
bool export_lists(Args& args, Result& result);
bool add_list(Args& args, Result& result);
bool passwd_list(Args& args, Result& result);
bool delete_list(Args& args, Result& result);
bool set_list_privacy_options(Args& args, Result& result);
bool add_mailman_delegates(Args& args, Result& result);
bool remove_mailman_delegates(Args& args, Result& result);
bool get_mailman_delegates(Args& args, Result& result);
bool has_delegated_mailman_lists(Args& args, Result& result);
bool generate_mailman_otp(Args& args, Result& result);

// Spam settings (helpers in Orvane/API/Email/Spam.hpp). get_spam_settings:
// data {spam_enabled, spam_status_changeable, spam_box_enabled, spam_as_acl,
// rewrites_subjects, spam_auto_delete, spam_auto_delete_score} of `account`,
// a mail account's also with ovuser_spam_auto_delete(_score) of the whole
// account. add_spam_filter: deletes spam from `required_score` (1 to 50,
// truncated; default the checker's) on; disable_spam_autodelete stops it.
// enable/disable_spam_assassin and enable/disable_spam_box switch the checker
// and the spam box of the panel account. All throw FeatureDisabled when a
// server setting switches them off, and throw the quota test's reason and a
// refused filter rebuild's reason.
bool get_spam_settings(Args& args, Result& result);
bool enable_spam_assassin(Args& args, Result& result);
bool disable_spam_assassin(Args& args, Result& result);
bool enable_spam_box(Args& args, Result& result);
bool disable_spam_box(Args& args, Result& result);
bool add_spam_filter(Args& args, Result& result);
bool disable_spam_autodelete(Args& args, Result& result);
// Registers the functions above (called by register_all).
void register_spam_functions();

// Forwarders and default addresses (helpers in Orvane/API/Email/Routing.hpp).
bool add_forwarder(Args& args, Result& result);
bool delete_forwarder(Args& args, Result& result);
bool list_forwarders(Args& args, Result& result);
bool list_forwarders_backups(Args& args, Result& result);
bool count_forwarders(Args& args, Result& result);
bool list_default_address(Args& args, Result& result);
bool set_default_address(Args& args, Result& result);
bool list_domain_forwarders(Args& args, Result& result);
bool add_domain_forwarder(Args& args, Result& result);
bool delete_domain_forwarder(Args& args, Result& result);

// Sends an account's client-settings message through the helper: to the
// address itself, or to `to` when given and different. Returns the helper's
// answer. Throws Exception::InvalidParameter for a `to` that is not a valid
// address, and as admin_call.
json _dispatch_client_config(const std::string& address, const std::string& to, const json& block_on_send,
                             const json& selected_account_services, const json& selected_device);

// The alias store of one of the account's domains (normalised; empty: the
// account's DOMAIN). Throws Validate::DomainNotAllowed for a domain the
// customer rule refuses or that is not the account's, and as the store.
std::unique_ptr<Outside::AliasStore> _get_mailconfig(std::string_view domain, bool for_writing = true);

// Quota value rules: 0 for no limit, else the MiB. Throws
// Exception::InvalidParameter (not a number) and the too-large typed error.
std::int64_t _massage_quota_value(const json& quota, const std::string& local_part, const std::string& domain,
                                  Result& result);

}  // namespace Orvane::API::Email
