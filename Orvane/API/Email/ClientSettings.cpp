// Client and webmail settings, mailbox auto-creation, character sets and a
// few server facts.
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "Orvane/API/Email.hpp"
#include "Orvane/API/Email/Outside.hpp"
#include "Orvane/Email/Exists.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/LoadFile.hpp"
#include "Orvane/Locale/Utils/Charmap.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Validate/EmailOrvane.hpp"
#include "Orvane/Validate/EmailRFC.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::API::Email {
namespace {

constexpr const char* MAIN_ACCOUNT_NAME = "_mainaccount";
constexpr const char* MAIL_HOST_PREFIX = "mail.";
constexpr const char* FASTMAIL_FILE = "/var/orvane/fastmail";
constexpr const char* SYSTEM_FILTER_FLAG = "/.orvane/has_system_filter";
constexpr const char* SYSTEM_FILTER_DIR = "/etc/vfilters";

std::string _get_account_from_args_or_authuser_if_webmail(const Args& args) {
    if (is_webmail()) return account_authuser();
    const std::string account = Value::to_text(args.get("account"));
    return account.empty() ? account_authuser() : account;
}

// The account a mailbox-creation call names, checked.
std::string _verify_and_get_email(const Args& args) {
    const std::string email = Value::to_text(args.get_length_required("email"));
    if (is_webmail()) {
        if (email != account_authuser()) {
            throw Exception::Generic::raw("“" + account_authuser() + "” may not act on “" + email + "”.",
                                          {{"user", account_authuser()}, {"account", email}});
        }
        return email;
    }
    if (email == account_user()) return email;
    auto parts = Validate::EmailOrvane::get_name_and_domain(email);
    Orvane::Email::Exists::pop_exists_or_die(parts.name, parts.domain);
    return email;
}

bool _toggle_mailbox_autocreate(Args& args, Result& result, bool enable) {
    const std::string email = _verify_and_get_email(args);
    const bool changed = Outside::get().set_autocreate_disabled(homedir(), email, !enable);
    result.data(changed ? 1 : 0);
    if (!changed) {
        result.message(enable ? "Mailboxes are already created automatically for “[_1]”."
                              : "Mailboxes are already not created automatically for “[_1]”.",
                       {email});
    }
    _clear_dovecot_auth_cache(email, result);
    return true;
}

}  // namespace

json _dispatch_client_config(const std::string& address, const std::string& to, const json& block_on_send,
                             const json& selected_account_services, const json& selected_device) {
    json opts = {{"account", address},
                 {"send_now", 1},
                 {"block_on_send", block_on_send},
                 {"selected_device", selected_device},
                 {"selected_account_services", selected_account_services}};
    if (!to.empty() && to != address) {
        // The recipient is outside input that becomes a mail header.
        if (!Validate::EmailRFC::is_valid(to))
            throw Exception::InvalidParameter("“[_1]” is not a valid email address.", {to});
        opts["to"] = to;
    }
    return admin_call(Ops::SEND_CLIENT_CONFIG, {address, opts});
}

bool dispatch_client_settings(Args& args, Result& result) {
    (void)result;
    const std::string account = _get_account_from_args_or_authuser_if_webmail(args);
    _dispatch_client_config(account, Value::to_text(args.get("to")), args.get("block_on_send"),
                            args.get("selected_account_services"), args.get("selected_device"));
    return true;
}

bool get_client_settings(Args& args, Result& result) {
    std::string account = _get_account_from_args_or_authuser_if_webmail(args);
    if (account == account_user()) account = std::string(MAIN_ACCOUNT_NAME) + "@" + main_domain();
    result.data(Outside::get().client_settings(account));
    return true;
}

bool get_webmail_settings(Args& args, Result& result) {
    const std::string account = _get_account_from_args_or_authuser_if_webmail(args);
    std::string domain = _getdomain(account);
    if (domain.empty()) domain = main_domain();
    if (Outside::get().mail_subdomain_exists(domain)) domain = MAIL_HOST_PREFIX + domain;
    result.data({{"domain", domain}, {"user", account}, {"has_maildir", 1}});
    return true;
}

bool get_mailbox_autocreate(Args& args, Result& result) {
    const std::string email = _verify_and_get_email(args);
    result.data(Outside::get().autocreate_disabled(homedir(), email) ? 0 : 1);
    return true;
}

bool enable_mailbox_autocreate(Args& args, Result& result) { return _toggle_mailbox_autocreate(args, result, true); }
bool disable_mailbox_autocreate(Args& args, Result& result) { return _toggle_mailbox_autocreate(args, result, false); }

bool fetch_charmaps(Args&, Result& result) {
    const auto list = Locale::Utils::Charmap::get_charmap_list();
    std::set<std::string> unique(list.begin(), list.end());
    json out = json::array();
    for (const auto& m : unique) out.push_back({{"map", m}});
    result.data(out);
    return true;
}

bool get_charsets(Args& args, Result& result) {
    const json iconv = args.get("iconv").is_null() ? json(0) : args.get("iconv");
    result.data(Locale::Utils::Charmap::get_charmaps({{"iconv", iconv}}));
    return true;
}

bool has_plaintext_authentication(Args&, Result& result) {
    result.data(Outside::get().has_plaintext_authentication() ? 1 : 0);
    return true;
}

bool check_fastmail(Args&, Result& result) {
    result.data(LoadFile::loadfile(Paths::resolve(FASTMAIL_FILE)).value_or(""));
    return true;
}

bool list_system_filter_info(Args&, Result& result) {
    struct stat st {};
    if (::stat(Paths::resolve(homedir() + SYSTEM_FILTER_FLAG).c_str(), &st) == 0)
        result.data({{"filter_file", std::string(SYSTEM_FILTER_DIR) + "/" + account_user()}});
    return true;
}

bool stats_db_status(Args&, Result& result) {
    result.data(admin_call(Ops::STATS_DB_STATUS, {}));
    return true;
}

bool terminate_mailbox_sessions(Args&, Result&) {
    admin_call(Ops::TERMINATE_MAILBOX_SESSIONS, {});
    return true;
}

}  // namespace Orvane::API::Email
