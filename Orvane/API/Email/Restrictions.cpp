// Incoming and outgoing mail restrictions of a mail account, held messages
// and the quota limits of the panel account.
#include "Orvane/API/Email.hpp"
#include "Orvane/API/Email/Outside.hpp"
#include "Orvane/Email/Accounts.hpp"
#include "Orvane/StringFunc/LineIterator.hpp"
#include "Orvane/Email/Exists.hpp"
#include "Orvane/Email/Filter.hpp"
#include "Orvane/Email/Maildir.hpp"
#include "Orvane/Email/SuspendedIncoming.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Validate/EmailOrvane.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::API::Email {
namespace {

using StringFunc::LineIterator;

// The address argument, split, for an account that must exist.
std::string existing_address(const Args& args) {
    const std::string email = Value::to_text(args.get_length_required("email"));
    // The split parts serve the existence check alone; the callers get the address as it was
    // given. An account that does not exist throws here, before a caller has changed anything.
    auto parts = Validate::EmailOrvane::get_name_and_domain(email);
    Orvane::Email::Exists::pop_exists_or_die(parts.name, parts.domain);
    return email;
}

// One outgoing-restriction call: the helper's answer as data, and the
// localised raw message when nothing changed.
bool outgoing(Args& args, Result& result, const char* op, const char* unchanged) {
    // The address is checked before the helper is called. An answer that is not true means the
    // restriction was already in the wanted state: the call still returns true, with the message
    // beside the data.
    const std::string email = existing_address(args);
    const json answer = admin_call(op, {email});
    result.data(answer);
    if (!Value::is_true(answer)) result.raw_message(Exception::localize(unchanged, {email}));
    return true;
}

std::int64_t to_mbyte(const json& v) { return static_cast<std::int64_t>(Value::to_integer(v)); }

// The panel account's own limit when set, not the unlimited word and
// smaller than the server value; otherwise the server value.
void _set_data_for_quota(Result& result, std::int64_t server_value, const json& limit, bool bytes) {
    // `limit` is in mebibytes, while `server_value` is in bytes when `bytes` is set, so the limit
    // is converted before the two are compared. A limit of 500 against a server value of 2048
    // gives 500; in bytes, 524288000. A limit equal to or above the server value gives the server
    // value.
    const std::string text = Value::to_text(limit);
    if (Value::is_true(limit) && text != "unlimited") {
        std::int64_t own = to_mbyte(limit);
        if (bytes) own *= Orvane::Email::Maildir::ONE_MEBIBYTE;
        if (own < server_value) {
            result.data(own);
            return;
        }
    }
    result.data(server_value);
}

// A missing setting comes back as a null value, which _set_data_for_quota treats as no limit.
json own_limit() { return ovdata().value("MAX_EMAILACCT_QUOTA", json()); }

}  // namespace

// Writes the address's filter anew from its store. The incoming-mail calls use it so that the
// filter is rebuilt after the suspension is set or lifted.
void _rebuild_filter_for_account(const std::string& address, Result& result) {
    Orvane::Email::Filter::StoreOutcome outcome;
    try {
        const auto store_path = Orvane::Email::Filter::_fetchfilterstore(address);
        // An address without a store gets an empty filter list, so the rebuild still runs for it.
        const json store = store_path ? Orvane::Email::Filter::_fetchfilter(*store_path) : json{{"filter", json::array()}};
        outcome = Orvane::Email::Filter::_store_exim_filter(address, store);
    } catch (const std::exception& e) {
        // A failure while finding, reading or storing is thrown again as one exception type that
        // names the address.
        throw Exception::Generic::raw("The system could not rebuild the mail filter of “" + address +
                                      "”: " + Exception::get_string(e));
    }
    // Warnings are passed on before the status is checked, so they reach the result even when the
    // rebuild then throws.
    for (const auto& w : outcome.warnings) result.raw_warning(w);
    if (!outcome.status)
        throw Exception::Generic::raw("The system could not rebuild the mail filter of “" + address + "”: " +
                                      outcome.message);
}

namespace {

// The database's login-suspension flag follows the shadow file; a failure
// there changes nothing here.
void refresh_db(const std::string& domain) {
    // Syncs one domain and leaves out disk usage, which the suspension flag does not need.
    Orvane::Email::Accounts::Options o;
    o.event = Orvane::Email::Accounts::Event::sync;
    o.matchdomain = domain;
    o.no_disk = true;
    try {
        Orvane::Email::Accounts::manage_email_accounts_db(o);
    } catch (const std::exception&) {
    }
}

}  // namespace

// Marks the account's hash in the shadow file, then syncs the database and logs the account out.
// The last two steps also run when the login was already suspended.
bool suspend_login(Args& args, Result& result) {
    const auto parts = Validate::EmailOrvane::get_name_and_domain(Value::to_text(args.get_length_required("email")));
    _do_rw_shadow_operation(parts.name, parts.domain, [&](LineIterator& li) {
        if (!line_is_for(li.line(), parts.name)) return;
        // stop() tells the walk that the account was found; without it the walk would throw "no
        // entry". The line can still be read and replaced afterwards.
        li.stop();
        // `rest` is the text after the name and its colon, so it begins with the hash field, where
        // the mark is set. The name is put back in front when the line is replaced.
        std::string rest(li.line().substr(parts.name.size() + 1));
        if (Outside::get().webmail_set_suspended(rest)) {
            li.replace_with(parts.name + ":" + rest);
        } else {
            result.message("The login for “[_1]” is already suspended.", {parts.name + "@" + parts.domain});
        }
    });
    const std::string address = parts.name + "@" + parts.domain;
    refresh_db(parts.domain);
    // The cache goes after the file change, since a cached login could otherwise go on being
    // accepted; the logout ends sessions that are already open.
    _logout_and_clear_dovecot_auth_cache(address, result);
    return true;
}

// The reverse of suspend_login. It clears the cached logins but does not log the account out.
bool unsuspend_login(Args& args, Result& result) {
    const auto parts = Validate::EmailOrvane::get_name_and_domain(Value::to_text(args.get_length_required("email")));
    const std::string address = parts.name + "@" + parts.domain;
    _do_rw_shadow_operation(parts.name, parts.domain, [&](LineIterator& li) {
        if (!line_is_for(li.line(), parts.name)) return;
        li.stop();
        std::string rest(li.line().substr(parts.name.size() + 1));
        if (Outside::get().webmail_unset_suspended(rest)) {
            li.replace_with(parts.name + ":" + rest);
        } else {
            result.message("The login for “[_1]” is not suspended.", {address});
        }
        // Lifting the mark does not help while the owning panel account is suspended, so this
        // message is added whether or not the line changed.
        if (Value::is_true(ovdata().value("SUSPENDED", json()))) {
            result.message("The account that owns “[_1]” is suspended, so its mail accounts cannot log in.",
                           {parts.domain});
        }
    });
    refresh_db(parts.domain);
    _clear_dovecot_auth_cache(address, result);
    return true;
}

bool suspend_incoming(Args& args, Result& result) {
    const std::string email = existing_address(args);
    const bool changed = Orvane::Email::SuspendedIncoming().set_on({email});
    result.data(changed ? 1 : 0);
    if (!changed) result.message("Incoming mail for “[_1]” is already suspended.", {email});
    // The filter is rebuilt even when the state did not change, which brings a filter that had
    // fallen out of step back in line.
    _rebuild_filter_for_account(email, result);
    return true;
}

bool unsuspend_incoming(Args& args, Result& result) {
    const std::string email = existing_address(args);
    const bool changed = Orvane::Email::SuspendedIncoming().set_off({email});
    result.data(changed ? 1 : 0);
    if (!changed) result.message("Incoming mail for “[_1]” is not suspended.", {email});
    _rebuild_filter_for_account(email, result);
    return true;
}

bool suspend_outgoing(Args& args, Result& result) {
    return outgoing(args, result, Ops::SUSPEND_OUTGOING, "Outgoing mail for “[_1]” is already suspended.");
}
bool unsuspend_outgoing(Args& args, Result& result) {
    return outgoing(args, result, Ops::UNSUSPEND_OUTGOING, "Outgoing mail for “[_1]” is not suspended.");
}
bool hold_outgoing(Args& args, Result& result) {
    return outgoing(args, result, Ops::HOLD_OUTGOING, "Outgoing mail for “[_1]” is already held.");
}
bool release_outgoing(Args& args, Result& result) {
    return outgoing(args, result, Ops::RELEASE_OUTGOING, "Outgoing mail for “[_1]” is not held.");
}

bool get_held_message_count(Args& args, Result& result) {
    // The argument is evaluated first, so an unknown account throws before the helper is asked.
    result.data(admin_call(Ops::GET_HELD_MESSAGE_COUNT, {existing_address(args)}));
    return true;
}

bool delete_held_messages(Args& args, Result& result) {
    const std::string email = existing_address(args);
    // A missing argument is sent as 0; a given one is passed on as it is.
    const json release = args.get("release_after_delete").is_null() ? json(0) : args.get("release_after_delete");
    result.data(admin_call(Ops::DELETE_HELD_MESSAGES, {email, release}));
    return true;
}

// The two calls with _mib in their names pass false, so the account's limit is compared as
// mebibytes.
bool get_max_email_quota_mib(Args&, Result& result) {
    _set_data_for_quota(result, Orvane::Email::Maildir::get_max_email_quota_mib(), own_limit(), false);
    return true;
}
bool get_default_email_quota_mib(Args&, Result& result) {
    _set_data_for_quota(result, Orvane::Email::Maildir::get_default_email_quota_mib(), own_limit(), false);
    return true;
}
// This call and the next take the server value in bytes and must pass true. With false, a limit of
// 500 mebibytes would be compared, and returned, as 500 bytes.
bool get_max_email_quota(Args&, Result& result) {
    _set_data_for_quota(result, Orvane::Email::Maildir::get_max_email_quota(), own_limit(), true);
    return true;
}
bool get_default_email_quota(Args&, Result& result) {
    _set_data_for_quota(result, Orvane::Email::Maildir::get_default_email_quota(), own_limit(), true);
    return true;
}

}  // namespace Orvane::API::Email
