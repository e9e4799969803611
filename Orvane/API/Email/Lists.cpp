// Mailing lists and their delegates: the account's lists, created, changed
// and removed by the mailing-list manager's privileged helper, their
// addresses in the domain's alias store and their delegates in the domain's
// mail privileges.
#include "Orvane/API/Email/Lists.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "Orvane/API/Email.hpp"
#include "Orvane/API/Email/Outside.hpp"
#include "Orvane/AdminBin.hpp"
#include "Orvane/AdminBin/Call.hpp"
#include "Orvane/CachedDataStore.hpp"
#include "Orvane/Config/LoadConfig.hpp"
#include "Orvane/Config/LoadOvConf.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Email/Accounts.hpp"
#include "Orvane/Email/Lists.hpp"
#include "Orvane/Email/PrivsStore.hpp"
#include "Orvane/Mailman.hpp"
#include "Orvane/Mailman/Config/User.hpp"
#include "Orvane/Mailman/Delegates.hpp"
#include "Orvane/Mailman/Filesys.hpp"
#include "Orvane/Mailman/NameUtils.hpp"
#include "Orvane/Math.hpp"
#include "Orvane/Orvane.hpp"
#include "Orvane/PasswdStrength/Check.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Regex.hpp"
#include "Orvane/StringFunc/Case.hpp"
#include "Orvane/StringFunc/Trim.hpp"
#include "Orvane/UserDatastore.hpp"
#include "Orvane/Validate/Domain/Normalize.hpp"
#include "Orvane/Validate/Domain/Tiny.hpp"
#include "Orvane/Validate/EmailLocalPart.hpp"
#include "Orvane/Value.hpp"
#include "Orvane/Wrap.hpp"

namespace Orvane::Exception::Mailman {
// The order matters: the list fills [_1] and the alias fills [_2] in the phrase below.
std::string AliasConflict::fields_phrase(Exception::Args& args) const {
    args = {get("list"), get("alias")};
    return "The mailing list “[_1]” would take the address of the forwarder “[_2]”.";
}
}  // namespace Orvane::Exception::Mailman

namespace Orvane::API::Email {
namespace {

namespace ListOps = Mailman::Ops;
using StringFunc::Trim::ws_trim;

std::string text(const Args& args, std::string_view key) { return Value::to_text(args.get(key)); }

std::string lower(std::string_view s) { return StringFunc::Case::ToLower(s); }

// This id, not the address, is the key of a list in the mail privileges, the disk-use file and the
// cached configuration, and it is what the alias commands receive.
std::string list_id(const std::string& name, const std::string& domain) {
    return Mailman::NameUtils::make_name(name, domain);
}

// Exceptions from the helper are not caught here and pass through the API call that asked for it.
json helper_call(const char* op, const AdminBin::Call::Args& args) {
    return AdminBin::Call::call(std::string(Wrap::DEFAULT_NAMESPACE), ListOps::ADMIN_MODULE, op, args);
}

// Removes every line end at the close of the text, not just one: "done\r\n\n" becomes "done". Line
// ends inside the text stay.
std::string without_final_line_end(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// The helper's answer as a raw message (nothing for an empty one).
void answer_as_message(const json& answer, Result& result) {
    const std::string t = without_final_line_end(answer.is_null() ? std::string() : Value::to_text(answer));
    if (!t.empty()) result.raw_message(t);
}

// Stops at the first missing argument, so one error is reported at a time. An argument given as an
// empty string counts as missing.
bool require(const Args& args, std::initializer_list<const char*> keys, Result& result) {
    for (const char* k : keys) {
        if (text(args, k).empty()) {
            result.error("You must specify the “[_1]” argument.", {k});
            return false;
        }
    }
    return true;
}

// Judges the password by the rule for LIST_STRENGTH_APP, and on refusal reports both the strength
// reached and the one required.
bool strong_enough(const std::string& password, Result& result) {
    if (PasswdStrength::Check::check_password_strength(password, LIST_STRENGTH_APP)) return true;
    result.error("The password is too weak: its strength is [_1] and [_2] is required.",
                 {PasswdStrength::Check::get_password_strength(password),
                  PasswdStrength::Check::get_required_strength(LIST_STRENGTH_APP)});
    return false;
}

// The mail user logged in through webmail ("" otherwise).
std::string webmail_mail_user() {
    // An empty answer means that no check by delegation applies: generate_mailman_otp and
    // list_lists restrict the caller only when there is an address. A webmail login without "@"
    // also gives an empty one.
    if (!is_webmail()) return "";
    const std::string who = account_authuser();
    return who.find('@') == std::string::npos ? "" : who;
}

// The domain's privileges for reading: the reader, else the writer.
std::unique_ptr<Orvane::Email::PrivsStore> open_privs_for_reading(const std::string& domain) {
    // Both a null reader and an exception lead to the writer. An exception from the writer itself
    // is not caught, so callers must be ready for it.
    try {
        if (auto p = Orvane::Email::PrivsStore::open_reader(domain)) return p;
    } catch (const std::exception&) {
        // The writer is the fallback.
    }
    return Orvane::Email::PrivsStore::open_writer(domain);
}

// The store may be the writer, so it is closed with abort, which ends its use without saving.
bool delegated_to(const std::string& address, const std::string& name, const std::string& domain) {
    auto privs = open_privs_for_reading(domain);
    const bool ok = privs->delegate_has_access_to_mailman_list(address, list_id(name, domain));
    privs->abort();
    return ok;
}

// Builds an alias destination that pipes the message into the list manager. The quotes enclose the
// whole command because it contains spaces: "|DIR/mail/mailman post ID".
std::string mailman_command(const std::string& command, const std::string& id) {
    return "\"|" + Mailman::Filesys::MAILMAN_DIR() + "/mail/mailman " + command + " " + id + "\"";
}

// A loose test, a substring in any letter case, that recognises the pipe commands made by
// mailman_command.
bool contains_mailman(const std::string& d) { return lower(d).find("mailman") != std::string::npos; }

// "<name>-<suffix>@<domain>" for one of the suffixes.
bool is_suffix_alias(const std::string& address, const std::string& name, const std::string& domain) {
    // Only the address is lowered. The name and the domain are compared as given, so callers pass
    // them in lower case, as the argument checks below produce them.
    const std::string a = lower(address);
    for (const char* s : LIST_SUFFIXES)
        if (a == name + "-" + s + "@" + domain) return true;
    return false;
}

bool is_owner_alias(const std::string& address, const std::string& name, const std::string& domain) {
    return lower(address) == "owner-" + name + "@" + domain;
}

// A destination belongs to the list when it is a list manager command or one of the list's own
// suffix addresses. Anything else, such as a forward to a person, is treated as the user's and is
// neither overwritten nor removed.
bool is_list_managers(const std::string& destination, const std::string& name, const std::string& domain) {
    return contains_mailman(destination) || is_suffix_alias(destination, name, domain);
}

// Disk use per list id, from the account's list disk-use file.
json list_usage() {
    // A missing file, content that is not an object and a failed read all give an empty object, so
    // list_lists goes on and shows no use. Only the failed read is logged.
    try {
        const std::string file = Paths::resolve(_get_userdatastore_dir() + "/" + std::string(Mailman::LIST_USAGE_FILE));
        if (::access(file.c_str(), F_OK) != 0) return json::object();
        auto loaded = Config::LoadConfig::loadConfig(file);
        if (loaded.data && loaded.data->is_object()) return *loaded.data;
    } catch (const std::exception& e) {
        Debug::log_info("The disk use of the mailing lists cannot be read: " + Exception::get_string(e));
    }
    return json::object();
}

std::string list_host() {
    const std::string host = Orvane::httphost;
    bool use_mail = false;
    try {
        use_mail = Value::is_true(Config::LoadOvConf::loadovconf_not_copy().value("usemailformailmanurl", json()));
    } catch (const std::exception&) {
        // Without the settings, the panel's host serves.
    }
    // The panel's host is kept only when it is a plain one. "orvane.example.com" and
    // "webmail.example.com" are service names, so for them, for an empty host or when the setting
    // asks for it, the name is LIST_HOST_PREFIX followed by the main domain.
    if (use_mail || host.empty() || host.rfind("orvane.", 0) == 0 || host.rfind("webmail.", 0) == 0)
        return std::string(LIST_HOST_PREFIX) + main_domain();
    return host;
}

// A list is private only when every one of these options has its private value; a single different
// one makes it public. Values are compared as text, so the number 1 and the string "1" are equal.
bool is_private(const json& config) {
    for (const auto& [option, private_value] : Mailman::OPTS_TO_SET_A_LIST_AS_PRIVATE())
        if (Value::to_text(config.value(option, json())) != Value::to_text(private_value)) return false;
    return true;
}

// Reads one list's configuration, so list_lists calls it after paging, for the records that
// remain. The record must already hold its listid.
void add_configuration(json& record) {
    const auto config = Mailman::Config::User::fetch_config(record.value("listid", ""));
    // Without a readable configuration the list is reported as private, and the listadmin value
    // already in the record stays.
    record["accesstype"] = LIST_PRIVATE_WORD;
    if (!config || !config->is_object()) return;
    std::string owners;
    for (const auto& o : config->value("owners", json::array())) {
        if (!owners.empty()) owners += LIST_OWNER_SEPARATOR;
        owners += Value::to_text(o);
    }
    record["listadmin"] = owners;
    record["accesstype"] = is_private(*config) ? LIST_PRIVATE_WORD : LIST_PUBLIC_WORD;
    // Options that the configuration lacks are left out of the record, not filled with a default.
    for (const auto& [option, private_value] : Mailman::OPTS_TO_SET_A_LIST_AS_PRIVATE())
        if (config->contains(option)) record[option] = (*config)[option];
}

}  // namespace

// --- Helpers -------------------------------------------------------------------

bool _validate_mailing_list_name(const std::string& name, const std::string& domain, Result& result) {
    // Looks at the first character alone so that a name such as "-team" gets its own message; the
    // general rule below covers the rest.
    if (!name.empty() && (name[0] == '.' || name[0] == '-' || name[0] == '_')) {
        result.error("A mailing list name cannot begin with “.”, “-” or “_”.");
        return false;
    }
    // Empty parts are refused before an id is built from them.
    if (name.empty() || domain.empty() || !Mailman::NameUtils::is_valid_name(list_id(name, domain))) {
        result.error("“[_1]” is not a valid mailing list name: use letters, digits, “.”, “-” and “_”.",
                     {name + "@" + domain});
        return false;
    }
    return true;
}

// The common entry check for calls on an existing list. The ok field stays false until the last
// step, and each early return follows a recorded error, so callers only have to return false. On
// success the name is in lower case and the domain normalized.
ListArg _handle_mailman_api_call_arg_list(const Args& args, Result& result) {
    ListArg out;
    const std::string list = lower(ws_trim(text(args, "list")));
    if (list.empty()) {
        result.error("You must specify the “[_1]” argument.", {"list"});
        return out;
    }
    const auto at = list.find('@');
    std::string name = list.substr(0, at);
    std::string domain = at == std::string::npos ? main_domain() : list.substr(at + 1);
    domain = Validate::Domain::Normalize::normalize(domain);
    if (!_validate_mailing_list_name(name, domain, result)) return out;
    // Ownership is settled before the list directory is looked at, so a domain outside the account
    // gets the domain error and no answer about its lists.
    if (!require_account_domain(domain, result)) return out;
    // When the check gives no answer, the list is treated as not existing.
    if (Mailman::Filesys::does_list_exist(name, domain).value_or(0) != 1) {
        result.error("The mailing list “[_1]” does not exist on “[_2]”.", {name, domain});
        return out;
    }
    out.ok = true;
    out.name = std::move(name);
    out.domain = std::move(domain);
    return out;
}

std::optional<std::vector<std::string>> _handle_mailman_api_call_arg_delegates(const Args& args, Result& result) {
    if (!args.exists("delegates")) {
        result.error("You must specify the “[_1]” argument.", {"delegates"});
        return std::nullopt;
    }
    std::vector<std::string> items;
    const std::string all = text(args, "delegates");
    std::size_t start = 0;
    while (start <= all.size()) {
        auto comma = all.find(',', start);
        if (comma == std::string::npos) comma = all.size();
        if (std::string item = lower(ws_trim(all.substr(start, comma - start))); !item.empty())
            items.push_back(std::move(item));
        start = comma + 1;
    }
    if (items.empty()) {
        result.error("The “[_1]” argument names no mail account.", {"delegates"});
        return std::nullopt;
    }
    // The database is read once for the whole list of delegates, not once for each.
    const auto db = Orvane::Email::Accounts::manage_email_accounts_db({});
    if (!db.map) {
        result.raw_error(db.error);
        return std::nullopt;
    }
    for (const auto& item : items) {
        const auto at = item.find('@');
        const std::string local = item.substr(0, at);
        const std::string domain = at == std::string::npos ? "" : item.substr(at + 1);
        // The defaults let an unknown domain end as an empty object instead of an exception. The
        // value is a temporary whose life the const reference extends.
        const json& accounts = db.map->value(domain, json::object()).value("accounts", json::object());
        // A bare name such as "amy" has no domain and is refused. One bad item refuses the whole
        // request, so no part of it is applied.
        if (domain.empty() || !is_account_domain(domain) || !accounts.is_object() || !accounts.contains(local)) {
            result.error("“[_1]” is not a mail account of this account.", {item});
            return std::nullopt;
        }
    }
    // Sorting comes first because unique removes only equal neighbours: b, a, b becomes a, b, b
    // and then a, b.
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    return items;
}

bool _does_pop_exist(const std::string& local_part, const std::string& domain) {
    const auto db = Orvane::Email::Accounts::manage_email_accounts_db({});
    if (!db.map) return false;
    const json& accounts = db.map->value(domain, json::object()).value("accounts", json::object());
    return accounts.is_object() && accounts.contains(local_part);
}

// Pairs of address and destination. Mail to the list's address goes to the post command, each
// suffix address to the command of the same name, and the owner address is forwarded to the list's
// admin address.
std::vector<std::pair<std::string, std::string>> _list_aliases(const std::string& name, const std::string& domain) {
    const std::string id = list_id(name, domain);
    std::vector<std::pair<std::string, std::string>> out = {
        {"owner-" + name + "@" + domain, name + "-admin@" + domain},
        {name + "@" + domain, mailman_command("post", id)},
    };
    for (const char* s : LIST_SUFFIXES) out.emplace_back(name + "-" + s + "@" + domain, mailman_command(s, id));
    return out;
}

void _add_list_check_valiases(const std::string& name, const std::string& domain) {
    auto store = _get_mailconfig(domain, false);
    for (const auto& alias : store->get_aliases()) {
        if (!is_owner_alias(alias, name, domain) && !is_suffix_alias(alias, name, domain)) continue;
        for (const auto& d : store->get_destinations(alias)) {
            if (is_list_managers(d, name, domain)) continue;
            throw Exception::Mailman::AliasConflict({{"list", name + "@" + domain}, {"alias", alias}});
        }
    }
}

bool _add_list_check_created(const std::string& name, const std::string& domain) {
    return Mailman::Filesys::does_list_exist(name, domain).value_or(0) == 1;
}

// Works on the open store without saving it; the caller saves, so that add_list can write the
// removal and the new entries together.
void _remove_aliases_for_list(Outside::AliasStore& store, const std::string& name, const std::string& domain) {
    const std::string address = name + "@" + domain;
    for (const auto& alias : store.get_aliases()) {
        if (lower(alias) != address && !is_owner_alias(alias, name, domain) && !is_suffix_alias(alias, name, domain))
            continue;
        for (const auto& d : store.get_destinations(alias))
            if (is_list_managers(d, name, domain)) store.remove(alias, d);
    }
}

std::string _MAILING_LISTS_DIR() { return Mailman::Filesys::MAILING_LISTS_DIR(); }

std::string _get_userdatastore_dir() { return UserDatastore::get_path(account_user()); }

std::string _listlists_yaml_path() { return _get_userdatastore_dir() + "/" + std::string(Mailman::LIST_INFO_FILE); }

std::string _listlists_mail_list_dir(const std::string& name, const std::string& domain) {
    return Mailman::Filesys::get_list_dir(list_id(name, domain));
}

// An exception while reading the names gives 0, the same answer as an account without lists.
long _countlists() {
    try {
        return static_cast<long>(Orvane::Email::Lists::get_names().size());
    } catch (const std::exception&) {
        return 0;
    }
}

std::int64_t _cachedlistdiskusage() { return Orvane::Email::Lists::get_total_disk_usage(); }

// An entry is returned only when it is an active object, its id can be parsed, its domain belongs
// to the account and its directory exists. An active entry without a directory is logged and
// skipped. The ids come back as sorted addresses.
std::vector<std::string> _listlists_using_yaml_info() {
    std::vector<std::string> out;
    const json info = CachedDataStore::fetch_ref(Paths::resolve(_listlists_yaml_path()));
    for (const auto& [id, entry] : info.items()) {
        if (!entry.is_object() || Value::to_text(entry.value("state", json())) != Mailman::ACTIVE_STATE) continue;
        const auto parts = Mailman::NameUtils::_parse_name(id);
        if (!parts || !is_account_domain(parts->second)) continue;
        if (Mailman::Filesys::does_list_exist(parts->first, parts->second).value_or(0) != 1) {
            Debug::log_info("The mailing list “" + id + "” has no directory.");
            continue;
        }
        out.push_back(parts->first + "@" + parts->second);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// --- The calls -------------------------------------------------------------

bool count_lists(Args&, Result& result) {
    result.data(_countlists());
    return true;
}

bool get_lists_total_disk_usage(Args&, Result& result) {
    result.data(_cachedlistdiskusage());
    return true;
}

// The helper's answer is not passed on; the data of a successful call is null.
bool export_lists(Args&, Result& result) {
    helper_call(ListOps::EXPORT_LISTS, {});
    result.data(nullptr);
    return true;
}

// The checks come first, then the helper creates the list, its directory is confirmed and the
// aliases are written. The clash checks must stay ahead of the helper, so that a refused request
// does not leave a list behind.
bool add_list(Args& args, Result& result) {
    if (!quota_allows_change(result)) return false;
    if (!require(args, {"list", "domain", "password"}, result)) return false;
    const std::string domain = Validate::Domain::Normalize::normalize(text(args, "domain"));
    if (!Validate::Domain::Tiny::validdomainname(domain, true)) {
        result.error("“[_1]” is not a valid domain name.", {domain});
        return false;
    }
    // The helper acts for the domain's owner: only the account's own domains.
    if (!require_account_domain(domain, result)) return false;
    std::string name = text(args, "list");
    name = lower(name.substr(0, name.find('@')));
    if (!_validate_mailing_list_name(name, domain, result)) return false;
    if (Validate::EmailLocalPart::is_reserved(name)) {
        result.error("“[_1]” is a reserved name.", {name});
        return false;
    }
    // A rebuild skips the strength check and the creation and only writes the aliases again. The
    // password argument must still be present, as it was required above.
    const bool rebuildonly = Value::is_true(args.get("rebuildonly"));
    const std::string password = text(args, "password");
    if (!rebuildonly && !strong_enough(password, result)) return false;
    const std::string address = name + "@" + domain;

    // Every local part that the list will occupy, not just its name. For "team" these are team,
    // owner-team and team- with each suffix; a mailbox under one of them would compete with the
    // list for its mail.
    std::vector<std::string> taken = {name, "owner-" + name};
    for (const char* s : LIST_SUFFIXES) taken.push_back(name + "-" + s);
    for (const auto& local : taken) {
        if (_does_pop_exist(local, domain)) {
            result.error("The mailing list “[_1]” would clash with the mail account “[_2]”.",
                         {address, local + "@" + domain});
            return false;
        }
    }
    // Reports a conflict by throwing, so nothing below runs.
    _add_list_check_valiases(name, domain);

    if (!rebuildonly) {
        answer_as_message(
            helper_call(ListOps::CREATE_LIST, {name, password, domain, Value::is_true(args.get("private")) ? 1 : 0}),
            result);
    }
    // The directory, not the helper's answer, decides whether the list exists. For a rebuild,
    // which created nothing, this also refuses a list that was not there before.
    if (!_add_list_check_created(name, domain)) {
        result.error("The system could not create the mailing list “[_1]”.", {address});
        return false;
    }
    {
        // The list's old entries are removed before the new ones are added, so repeating the call
        // does not leave outdated destinations. One save writes both, and the store is released at
        // the end of the block.
        auto store = _get_mailconfig(domain, true);
        _remove_aliases_for_list(*store, name, domain);
        for (const auto& [alias, destination] : _list_aliases(name, domain)) store->add(alias, destination);
        store->save();
    }
    _ensure_etc_domain_dir(domain);
    result.message("The mailing list “[_1]” is ready.", {address});
    result.data(1);
    return true;
}

bool passwd_list(Args& args, Result& result) {
    const std::string password = text(args, "password");
    if (!strong_enough(password, result)) return false;
    const std::string given = text(args, "list");
    const auto at = given.find('@');
    // Unlike the other calls on a list, this one does not fall back to the main domain: a bare
    // name is refused.
    if (at == std::string::npos) {
        result.error("The “[_1]” argument must be the list’s address.", {"list"});
        return false;
    }
    // The name keeps only word characters, '.' and '-'; then the rules of
    // an existing list apply, so the helper only hears of the account's own.
    std::string name;
    for (char c : given.substr(0, at))
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-') name += c;
    const auto list = _handle_mailman_api_call_arg_list(Args(json{{"list", lower(name) + given.substr(at)}}), result);
    if (!list.ok) return false;
    answer_as_message(helper_call(ListOps::SET_PASSWORD, {list.name, password, list.domain}), result);
    return true;
}

namespace {

// The domain's privileges for a change, or nothing with the raw error.
std::unique_ptr<Orvane::Email::PrivsStore> open_privs_writer(const std::string& domain, Result& result) {
    // A null answer comes with the error already recorded, so callers only return false.
    try {
        return Orvane::Email::PrivsStore::open_writer(domain);
    } catch (const std::exception& e) {
        result.raw_error(Exception::get_string(e));
        return nullptr;
    }
}

bool save_privs(Orvane::Email::PrivsStore& privs, const std::string& domain, Result& result) {
    auto [ok, error] = privs.save();
    if (!ok) result.error("The system could not save the mail privileges of “[_1]”: [_2]", {domain, error});
    return ok;
}

}  // namespace

// The helper removes the list first, then its aliases, its delegations and its cached
// configuration follow. The id is built at the start because the last two are stored under it.
bool delete_list(Args& args, Result& result) {
    if (!quota_allows_change(result)) return false;
    const auto list = _handle_mailman_api_call_arg_list(args, result);
    if (!list.ok) return false;
    const std::string id = list_id(list.name, list.domain);
    // Only the helper call depends on the account data naming a DOMAIN; the clearing of aliases,
    // privileges and cache happens either way.
    if (!Value::to_text(ovdata().value("DOMAIN", json())).empty())
        answer_as_message(helper_call(ListOps::DELETE_LIST, {list.name, list.domain}), result);
    {
        auto store = _get_mailconfig(list.domain, true);
        _remove_aliases_for_list(*store, list.name, list.domain);
        store->save();
    }
    _ensure_etc_domain_dir(list.domain);
    // The alias changes are already saved at this point, so a failure from here on does not bring
    // them back.
    auto privs = open_privs_writer(list.domain, result);
    if (!privs) return false;
    // The list is gone by now: its delegations go whatever the cache does,
    // or a new list of the same name would inherit them.
    privs->remove_mailman_list(id);
    if (!save_privs(*privs, list.domain, result)) return false;
    // The return is an error number, with 0 for success, which strerror turns into text.
    if (const int err = Mailman::Config::User::purge(id); err != 0) {
        result.error("The system could not remove the cached configuration of “[_1]”: [_2]", {id, std::strerror(err)});
        return false;
    }
    return true;
}

bool set_list_privacy_options(Args& args, Result& result) {
    const auto list = _handle_mailman_api_call_arg_list(args, result);
    if (!list.ok) return false;
    const auto& options = Mailman::OPTS_TO_SET_A_LIST_AS_PRIVATE();
    json settings = json::object();
    // Only the known privacy options are picked up; other arguments are ignored. The test is for
    // presence, so an option given with an empty value is still passed on to validation.
    for (const auto& [option, private_value] : options)
        if (args.exists(option)) settings[option] = args.get(option);
    if (settings.empty()) {
        std::string names;
        for (const auto& [option, private_value] : options) names += (names.empty() ? "" : ", ") + option;
        result.error("Give at least one of these settings: [_1]", {names});
        return false;
    }
    // Every refused setting gets its own error before the call ends, and nothing is sent to the
    // helper if even one is refused.
    const auto refused = Mailman::find_invalid_cfg_parameters(settings);
    for (const auto& [option, reason] : refused)
        result.error("The setting “[_1]” is not valid: [_2]", {option, reason});
    if (!refused.empty()) return false;
    // The helper takes a single object, with the list's name and domain beside the settings. They
    // are added after validation, which would otherwise see them as settings.
    json call = settings;
    call["list_name"] = list.name;
    call["list_domain"] = list.domain;
    answer_as_message(helper_call(ListOps::SET_PRIVACY_OPTIONS, {call}), result);
    return true;
}

namespace {

// Shared by adding and removing. The privileges are changed and saved first, and the list manager
// is then told the outcome. If the save fails, it is not told anything.
bool change_delegates(Args& args, Result& result, bool adding) {
    const auto list = _handle_mailman_api_call_arg_list(args, result);
    if (!list.ok) return false;
    const auto delegates = _handle_mailman_api_call_arg_delegates(args, result);
    if (!delegates) return false;
    if (adding) _ensure_etc_domain_dir(list.domain);
    auto privs = open_privs_writer(list.domain, result);
    if (!privs) return false;
    const std::string id = list_id(list.name, list.domain);
    if (adding) {
        privs->add_mailman_delegates(id, *delegates);
    } else {
        privs->remove_mailman_delegates(id, *delegates);
    }
    // Read back after the change, so both the answer and the helper get the full set and not just
    // the request. With amy already a delegate, adding bob gives both.
    const std::vector<std::string> now = privs->get_mailman_list_delegates(id);
    if (!save_privs(*privs, list.domain, result)) return false;
    result.data(json{{"delegates", now}});

    // The list manager follows the privileges.
    if (Orvane::context.empty()) Orvane::context = std::string(Wrap::DEFAULT_CONTEXT);
    // Without this, an error left by an earlier call would be taken for a failure of this one.
    Orvane::OVERROR.erase(Orvane::context);
    AdminBin::adminfetchnocache(ListOps::ADMIN_MODULE, {}, ListOps::SYNC_DELEGATES, AdminBin::Format::Data,
                                {json{{"list_name", list.name}, {"list_domain", list.domain}, {"delegates", now}}});
    // The error slot alone decides success, as the value returned by the call is not used. On a
    // failure here the saved privileges remain as changed.
    if (auto it = Orvane::OVERROR.find(Orvane::context); it != Orvane::OVERROR.end() && !it->second.empty()) {
        result.raw_error(without_final_line_end(it->second));
        return false;
    }
    return true;
}

}  // namespace

bool add_mailman_delegates(Args& args, Result& result) { return change_delegates(args, result, true); }

bool remove_mailman_delegates(Args& args, Result& result) { return change_delegates(args, result, false); }

bool get_mailman_delegates(Args& args, Result& result) {
    const auto list = _handle_mailman_api_call_arg_list(args, result);
    if (!list.ok) return false;
    std::unique_ptr<Orvane::Email::PrivsStore> privs;
    try {
        // Opening can throw when the fallback to the writer fails too; that becomes a raw error
        // here instead of leaving the call.
        privs = open_privs_for_reading(list.domain);
    } catch (const std::exception& e) {
        result.raw_error(Exception::get_string(e));
        return false;
    }
    const auto delegates = privs->get_mailman_list_delegates(list_id(list.name, list.domain));
    // Closed without saving, since the store may be the writer.
    privs->abort();
    result.data(json{{"delegates", delegates}, {"list", list.name}, {"domain", list.domain}});
    return true;
}

bool has_delegated_mailman_lists(Args& args, Result& result) {
    const auto answer = Mailman::Delegates::has_delegated_mailman_lists(text(args, "delegate"));
    // A status other than 1 is a failed lookup. Having no delegated lists is a normal answer and
    // is given as data.
    if (answer.status != 1) {
        result.raw_error(answer.message);
        return false;
    }
    result.data(answer.has_lists);
    return true;
}

bool generate_mailman_otp(Args& args, Result& result) {
    const auto list = _handle_mailman_api_call_arg_list(args, result);
    if (!list.ok) return false;
    // Only a mailbox user in webmail has to be a delegate of the list. For other callers the
    // ownership check on the list argument is enough.
    if (const std::string who = webmail_mail_user(); !who.empty()) {
        // Starts as refused and stays so when the privileges cannot be read: the exception is
        // logged and the user gets the same error as one who is not a delegate.
        bool allowed = false;
        try {
            allowed = delegated_to(who, list.name, list.domain);
        } catch (const std::exception& e) {
            Debug::log_info("The mail privileges of “" + list.domain + "” cannot be read: " + Exception::get_string(e));
        }
        if (!allowed) {
            result.error("You do not administer the mailing list “[_1]”.", {list.name + "@" + list.domain});
            return false;
        }
    }
    result.data(helper_call(ListOps::GENERATE_OTP, {list.name, list.domain}));
    return true;
}

// Builds light records for all matching lists, cuts them to the requested page and only then reads
// each remaining list's configuration, which takes one fetch per list.
bool list_lists(Args& args, Result& result) {
    const auto regex = regex_argument(args, result);
    if (!regex.ok) return false;
    const std::string host = list_host();
    std::vector<std::string> lists;
    try {
        lists = Orvane::Email::Lists::get_names();
    } catch (const std::exception& e) {
        result.error("The system could not read the mailing lists directory “[_1]”: [_2]",
                     {_MAILING_LISTS_DIR(), Exception::get_string(e)});
        return false;
    }
    std::sort(lists.begin(), lists.end());
    const json usage = list_usage();
    const std::string only = Validate::Domain::Normalize::normalize(text(args, "domain"));
    const std::string who = webmail_mail_user();
    // Webmail: each domain's privileges opened once (nothing when they
    // cannot be opened), closed without saving at the end.
    std::map<std::string, std::unique_ptr<Orvane::Email::PrivsStore>> privs;
    // A failed open is stored as null as well, so a domain with ten lists is tried once and adds
    // one error, not ten.
    auto privs_of = [&](const std::string& domain) -> Orvane::Email::PrivsStore* {
        auto it = privs.find(domain);
        if (it == privs.end()) {
            std::unique_ptr<Orvane::Email::PrivsStore> p;
            try {
                p = open_privs_for_reading(domain);
            } catch (const std::exception& e) {
                result.raw_error(Exception::get_string(e));
            }
            it = privs.emplace(domain, std::move(p)).first;
        }
        return it->second.get();
    };
    json records = json::array();
    for (const auto& address : lists) {
        if (!regex.matches(address)) continue;
        const auto at = address.rfind('@');
        const std::string name = address.substr(0, at);
        const std::string domain = address.substr(at + 1);
        if (!only.empty() && domain != only) continue;
        if (!who.empty()) {
            auto* p = privs_of(domain);
            // With privileges that could not be opened, the domain's lists are left out for a
            // mailbox user.
            if (!p || !p->delegate_has_access_to_mailman_list(who, list_id(name, domain))) continue;
        }
        const std::string id = list_id(name, domain);
        // The disk-use file is keyed by list id. A list missing from it counts as 0 and shows the
        // text for none.
        const double used = Value::to_number(usage.value(id, json(0)));
        // The last two values are provisional; add_configuration replaces them when the list's
        // configuration can be read.
        records.push_back({{"list", address},
                           {"listid", id},
                           {"desthost", host},
                           {"diskused", static_cast<std::int64_t>(used)},
                           {"humandiskused", used > 0 ? Math::_toHumanSize(used) : Math::get_none_text()},
                           {"listadmin", ""},
                           {"accesstype", LIST_PRIVATE_WORD}});
    }
    // These stores were opened only for reading the delegations, and null entries stand for
    // domains that could not be opened.
    for (auto& [domain, p] : privs)
        if (p) p->abort();
    result.data(records);
    result.apply_non_wildcard_filters_sorts_pagination(args);
    // Taken before the data is replaced, then marked again on the new list. Only the filters and
    // sorts that really ran are marked, so the others are not passed off as finished.
    const auto filters = result.finished_filters();
    const auto sorts = result.finished_sorts();
    json listed = result.data();
    for (auto& r : listed) add_configuration(r);
    result.data(listed);
    for (const auto& f : filters) result.mark_as_done(f);
    for (const auto& s : sorts) result.mark_as_done(s);
    result.mark_as_done(args.paginate());
    return true;
}

}  // namespace Orvane::API::Email
