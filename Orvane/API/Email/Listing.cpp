// Listing mail accounts, with or without their disk use, the mail domains
// and the disk use of one account.
#include <algorithm>
#include <cmath>

#include "Orvane/API/Email.hpp"
#include "Orvane/API/Email/Outside.hpp"
#include "Orvane/Email/Accounts.hpp"
#include "Orvane/Email/Count.hpp"
#include "Orvane/Email/DiskUsage.hpp"
#include "Orvane/Email/Exists.hpp"
#include "Orvane/Email/Maildir.hpp"
#include "Orvane/Email/SuspendedIncoming.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Locale.hpp"
#include "Orvane/Math.hpp"
#include "Orvane/Regex.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::API::Email {
namespace {

// Stands in the login field of the main account's record, and the later passes of
// list_pops_with_disk recognise that record by this text. Its email field holds the account's user
// name.
constexpr const char* MAIN_ACCOUNT_LABEL = "Main Account";
constexpr const char* UNLIMITED_MARK = "unlimited";
// Looked for anywhere in a filter or sort column, so _diskused, humandiskused and diskusedpercent
// all count as needing disk use, while _diskquota does not.
constexpr const char* DISK_COLUMN_TEXT = "diskused";
constexpr const char* SUSPEND_COLUMN_TEXT = "suspended";
constexpr const char* WWW_PREFIX = "www.";
// A login holding one of these is plumbing, never listed.
constexpr std::string_view HIDDEN_LOGIN_CHARS = "+%:";
// Compared with used * 100 / quota: 95 bytes used of 100 is kept, 94 is not.
constexpr double NEAR_QUOTA_PERCENT = 95;

std::string text(const Args& args, std::string_view key) { return Value::to_text(args.get(key)); }

// Gives mebibytes with two decimals: 1572864 bytes become "1.50". A small positive count such as
// 100 bytes becomes "0.00", which is still a string and so differs from the number 0 that stands
// for no use at all.
std::string mib_text(double bytes) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", bytes / Orvane::Email::Maildir::ONE_MEBIBYTE);
    return buf;
}

// True only for a webmail login that is an address. A webmail login without "@" gives false, and
// list_pops_with_disk then does not narrow its list to one mailbox.
bool webmail_mail_user() { return is_webmail() && account_authuser().find('@') != std::string::npos; }

// A check that throws a standard exception counts as not suspended, so one mailbox that cannot be
// checked does not end the whole listing.
bool is_suspended_incoming(const std::string& address) {
    try {
        return Orvane::Email::SuspendedIncoming().is_on({address});
    } catch (const std::exception&) {
        return false;
    }
}

// The image wins over the localized word, and the HTML entity is the default. The answer goes into
// the diskquota key; txtdiskquota uses the plain UNLIMITED_MARK instead.
std::string unlimited_mark(const Args& args) {
    const std::string img = text(args, "infinityimg");
    if (!img.empty()) return "<img src=\"" + img + "\" alt=\"&infin;\" />";
    if (Value::is_true(args.get("infinitylang"))) return Exception::localize("unlimited", {});
    return "&infin;";
}

}  // namespace

// The record must already hold _diskquota in bytes; a missing one is read as 0, which means no
// limit. With 471859200 bytes used of 524288000, diskused is "450.00" and both percent keys give
// 90.
void _populate_record_with_disk_data(json& record, const json& disk_mtime, double used, const std::string& none_text,
                                     bool no_human_readable_keys) {
    const double quota = Value::to_number(record.value("_diskquota", json(0)));
    // The test on the quota prevents a division by zero and gives an unlimited account 0 percent.
    // Nothing caps the value: 600 bytes used of a quota of 500 gives 120.
    const double percent = quota > 0 ? used / quota * 100 : 0;
    record["mtime"] = disk_mtime;
    record["_diskused"] = static_cast<std::int64_t>(used);
    // The type tells the cases apart: a formatted string when there is use, the number 0 when
    // there is none.
    record["diskused"] = used > 0 ? json(mib_text(used)) : json(0);
    // The cast cuts the fraction off, so 94.9 is stored as 94; diskusedpercent_float keeps it.
    record["diskusedpercent"] = static_cast<std::int64_t>(percent);
    record["diskusedpercent_float"] = percent;
    record["diskusedpercent20"] = percent > 0 ? Math::roundto(percent, 20, 100) : 0;
    if (!no_human_readable_keys) {
        record["humandiskused"] = used > 0 ? Math::_toHumanSize(used) : none_text;
        record["humandiskquota"] = quota > 0 ? Math::_toHumanSize(quota) : none_text;
    }
}

// The outgoing flags come from the stored account entry, but suspended_login and
// suspended_incoming are read from the record itself. Callers therefore set suspended_incoming
// first, or has_suspended would miss it. Held outgoing mail also counts as a suspension here.
void _populate_record_with_suspend_data(json& record, const json& db_record) {
    record["suspended_outgoing"] = Value::is_true(db_record.value("suspended_outgoing", json(0))) ? 1 : 0;
    record["hold_outgoing"] = Value::is_true(db_record.value("hold_outgoing", json(0))) ? 1 : 0;
    record["has_suspended"] = (Value::is_true(record.value("suspended_login", json(0))) ||
                               Value::is_true(record.value("suspended_incoming", json(0))) ||
                               Value::is_true(record["suspended_outgoing"]) || Value::is_true(record["hold_outgoing"]))
                                  ? 1
                                  : 0;
}

bool list_pops(Args& args, Result& result) {
    // A webmail session gets one record, its own login, before the pattern is read or the account
    // database is asked.
    if (is_webmail()) {
        result.data(json::array({{{"login", account_authuser()}, {"email", account_authuser()}}}));
        return true;
    }
    auto pattern = regex_argument(args, result);
    if (!pattern.ok) return false;
    Orvane::Email::Accounts::Options o;
    o.no_validate = Value::is_true(args.get("no_validate"));
    o.no_disk = true;
    if (pattern.given) o.regex = text(args, "regex");
    auto answer = Orvane::Email::Accounts::manage_email_accounts_db(o);
    if (!answer.map) {
        result.raw_error(answer.error);
        return false;
    }
    json out = json::array();
    for (auto& [domain, entry] : answer.map->items()) {
        // The map also holds keys with META_PREFIX, which are not mail domains. Entries without
        // accounts are passed over too, so the indexing below does not create an empty "accounts"
        // key in them.
        if (domain.starts_with(Orvane::Email::Accounts::META_PREFIX) || !entry.contains("accounts")) continue;
        std::vector<std::string> logins;
        for (auto& [login, _] : entry["accounts"].items()) logins.push_back(login);
        // The order is by byte value and within one domain only; the domains keep the order of the
        // map.
        std::sort(logins.begin(), logins.end());
        for (const auto& login : logins) {
            const std::string address = login + "@" + domain;
            out.push_back({{"login", address},
                           {"email", address},
                           {"suspended_login", Value::is_true(entry["accounts"][login].value("suspended_login", json(0))) ? 1 : 0},
                           {"suspended_incoming", is_suspended_incoming(address) ? 1 : 0}});
        }
    }
    // The main account is listed unless skip_main is set, the reverse of list_pops_with_disk,
    // which needs include_main. The pattern is tried against the bare user name, since this
    // account has no address here.
    if (!Value::is_true(args.get("skip_main")) && pattern.matches(account_user())) {
        out.push_back({{"login", MAIN_ACCOUNT_LABEL}, {"email", account_user()}, {"suspended_login", 0},
                       {"suspended_incoming", 0}});
    }
    result.data(out);
    return true;
}

// Disk use is obtained in one of two ways. Either the account database supplies it for every
// account at once, or the records are built without it, filtered, sorted and cut to a page, and
// only those left have their use looked up. The flags below choose the way.
bool list_pops_with_disk(Args& args, Result& result) {
    auto pattern = regex_argument(args, result);
    if (!pattern.ok) return false;
    const std::string want_domain = text(args, "domain");
    const std::string want_login = text(args, "email");
    const bool no_disk = Value::is_true(args.get("no_disk"));
    const bool near_quota_only = Value::is_true(args.get("near_quota_only"));
    const bool no_suspend_check = Value::is_true(args.get("no_suspend_check"));
    const bool no_human = Value::is_true(args.get("no_human_readable_keys"));
    const bool get_restrictions = Value::is_true(args.get("get_restrictions"));

    bool disk_flag = false, suspend_flag = false;
    // Notes which costly values a filter or sort depends on, since those must be in the records
    // before filtering and sorting happen.
    auto mark = [&](const std::string& column) {
        if (column.find(DISK_COLUMN_TEXT) != std::string::npos) disk_flag = true;
        if (column.find(SUSPEND_COLUMN_TEXT) != std::string::npos) suspend_flag = true;
    };
    for (const auto& f : args.filters()) mark(f->column());
    for (const auto& s : args.sorts()) mark(s->column());

    const auto page = args.paginate();
    const bool paging = page && page->size() > 0;
    // With a page of 25 sorted by login this is true, and use is looked up for at most 25 records.
    // Sorting the same page by diskused makes it false, because every account's use must be known
    // to choose the page. Without paging, with a single login wanted or with no_disk it is true
    // whatever the sort.
    const bool fetch_without_disk =
        (paging && !disk_flag && !near_quota_only) || !paging || !want_login.empty() || no_disk;

    Orvane::Email::Accounts::Options o;
    if (!want_domain.empty()) o.matchdomain = want_domain;
    o.no_validate = Value::is_true(args.get("no_validate"));
    if (pattern.given) o.regex = text(args, "regex");
    o.no_disk = fetch_without_disk;
    o.get_restrictions = get_restrictions;
    auto answer = Orvane::Email::Accounts::manage_email_accounts_db(o);
    if (!answer.map) {
        result.raw_error(answer.error);
        return false;
    }
    const std::string none = Math::get_none_text();
    const std::string unlimited = unlimited_mark(args);
    // Keeps each account's database entry by address. The later passes see only the records, by
    // then filtered, reordered and cut, and need the entry for the stored disk use and the
    // outgoing flags.
    json db_records = json::object();
    json out = json::array();
    for (auto& [domain, entry] : answer.map->items()) {
        if (domain.starts_with(Orvane::Email::Accounts::META_PREFIX) || !entry.contains("accounts")) continue;
        if (!want_domain.empty() && domain != want_domain) continue;
        for (auto& [login, acct] : entry["accounts"].items()) {
            if (login.find_first_of(HIDDEN_LOGIN_CHARS) != std::string::npos) continue;
            if (!want_login.empty() && login != want_login) continue;
            const std::string address = login + "@" + domain;
            if (!pattern.matches(address)) continue;
            if (webmail_mail_user() && address != account_authuser()) continue;
            const double quota = Value::to_number(acct.value("diskquota", json(0)));
            const double used = Value::to_number(acct.value("diskused", json(0)));
            const double percent = quota > 0 ? used * 100 / quota : 0;
            // An account without a quota has 0 percent and is therefore dropped here.
            if (near_quota_only && percent < NEAR_QUOTA_PERCENT) continue;
            json r = {{"login", address},
                      {"email", address},
                      {"user", login},
                      {"domain", domain},
                      {"suspended_login", Value::is_true(acct.value("suspended_login", json(0))) ? 1 : 0},
                      {"_diskquota", static_cast<std::int64_t>(quota)},
                      {"diskquota", quota > 0 ? json(mib_text(quota)) : json(unlimited)}};
            if (!no_human) r["txtdiskquota"] = quota > 0 ? mib_text(quota) : std::string(UNLIMITED_MARK);
            // Otherwise these keys are added after paging, by the pass over the remaining records.
            if (!fetch_without_disk) _populate_record_with_disk_data(r, acct.value("disk_mtime", json()), used, none, no_human);
            // Done now only when a filter or sort needs it. In the other case the check waits
            // until after paging, which spares a lookup for each account that is not shown.
            if (suspend_flag) {
                r["suspended_incoming"] = is_suspended_incoming(address) ? 1 : 0;
                if (get_restrictions) _populate_record_with_suspend_data(r, acct);
            }
            db_records[address] = acct;
            out.push_back(std::move(r));
        }
    }
    // A mailbox user in webmail does not get this record even when include_main is set. Its domain
    // is the domain argument, so it is empty when none was given.
    if (Value::is_true(args.get("include_main")) && !webmail_mail_user() && pattern.matches(account_user())) {
        json r = {{"login", MAIN_ACCOUNT_LABEL}, {"email", account_user()}, {"user", account_user()},
                  {"domain", want_domain}, {"_diskquota", 0}, {"diskquota", unlimited},
                  {"suspended_login", 0}};
        if (!no_human) r["txtdiskquota"] = UNLIMITED_MARK;
        // The main account's use is read here in both ways of working, because the pass after
        // paging skips the record by its label.
        if (!no_disk) {
            const double used = static_cast<double>(Orvane::Email::DiskUsage::get_disk_used(
                std::string(Orvane::Email::Maildir::MAIN_ACCOUNT_LOGIN), main_domain()));
            _populate_record_with_disk_data(r, json(), used, none, no_human);
        }
        out.push_back(std::move(r));
    }
    result.data(out);
    result.apply_non_wildcard_filters_sorts_pagination(args);

    bool suspension_done = suspend_flag;
    if (fetch_without_disk && !no_disk) {
        // The list is edited as a local value; the changes reach the answer only when it is stored
        // back below.
        json listed = result.data();
        for (auto& r : listed) {
            if (r.value("login", "") == MAIN_ACCOUNT_LABEL) continue;
            const std::string address = r.value("email", "");
            const json info = Orvane::Email::DiskUsage::get_email_account_disk_usage_file_info(address);
            double used = Value::to_number(db_records.value(address, json::object()).value("diskused", json(0)));
            json mtime = db_records.value(address, json::object()).value("disk_mtime", json());
            // The usage file replaces the database figure only when it is newer or the database
            // has no time. With a database time of 100 and a file time of 200 the file wins; with
            // equal times, or no time in the file, the database figure stays.
            if (info.is_object() && Value::is_true(info.value("mtime", json())) &&
                (mtime.is_null() || Value::to_number(mtime) < Value::to_number(info["mtime"]))) {
                used = static_cast<double>(Orvane::Email::DiskUsage::get_usage_from_file_info(info));
                mtime = info["mtime"];
            }
            // The incoming flag is set before the call below, which reads it to work out
            // has_suspended.
            if (!no_suspend_check && !suspend_flag) {
                r["suspended_incoming"] = is_suspended_incoming(address) ? 1 : 0;
                if (get_restrictions) _populate_record_with_suspend_data(r, db_records.value(address, json::object()));
            }
            _populate_record_with_disk_data(r, mtime, used, none, no_human);
        }
        result.data(listed);
        // The stored list has already been filtered, sorted and cut. Taking page 2 of 10 again
        // from the ten records left would give nothing, so these steps are marked as finished.
        result.mark_as_done(args.paginate());
        for (const auto& f : args.filters()) result.mark_as_done(f);
        for (const auto& s : args.sorts()) result.mark_as_done(s);
        suspension_done = true;
    }
    // Reached when the disk pass did not run, either because the use came with the accounts or
    // because no_disk was set, and no filter or sort had already asked for the suspension state.
    if (!no_suspend_check && !suspension_done) {
        json listed = result.data();
        for (auto& r : listed) {
            if (r.value("login", "") == MAIN_ACCOUNT_LABEL) continue;
            const std::string address = r.value("email", "");
            r["suspended_incoming"] = is_suspended_incoming(address) ? 1 : 0;
            if (get_restrictions) _populate_record_with_suspend_data(r, db_records.value(address, json::object()));
        }
        result.data(listed);
    }
    return true;
}

bool list_mail_domains(Args& args, Result& result) {
    std::string selected = text(args, "select");
    if (auto at = selected.find('@'); at != std::string::npos) selected = selected.substr(at + 1);
    // The main domain comes first and the rest follow in sorted order. It is left out of the
    // others so that it appears once.
    std::vector<std::string> domains{main_domain()};
    std::vector<std::string> others;
    for (const auto& d : account_domains())
        if (d != main_domain()) others.push_back(d);
    std::sort(others.begin(), others.end());
    domains.insert(domains.end(), others.begin(), others.end());
    const bool add_www = Value::is_true(args.get("add_www"));
    const bool wildcard = Value::is_true(args.get("include_wildcard"));
    const bool temporary = Value::is_true(args.get("return_temporary_domain"));
    json out = json::array();
    auto record = [&](const std::string& d) {
        json r = {{"domain", d}};
        if (d == selected) r["select"] = 1;
        out.push_back(std::move(r));
    };
    for (const auto& d : domains) {
        if (d.empty()) continue;
        const bool is_wild = d.front() == '*';
        if (is_wild && !wildcard) continue;
        if (!temporary && Outside::get().domain_is_temporary_subdomain(d)) continue;
        record(d);
        if (add_www && !is_wild) record(WWW_PREFIX + d);
    }
    result.data(out);
    return true;
}

bool get_disk_usage(Args& args, Result& result) {
    std::string user = text(args, "user");
    std::string domain = text(args, "domain");
    // In webmail the login replaces both arguments, so a mailbox user reads the use of that
    // mailbox whatever was asked for.
    if (is_webmail()) {
        user = account_authuser().substr(0, account_authuser().find('@'));
        domain = _getdomain(account_authuser());
    }
    if (user.empty()) {
        result.error("You must specify a user.");
        return false;
    }
    if (domain.empty()) {
        result.error("You must specify a domain.");
        return false;
    }
    Orvane::Email::Exists::pop_exists_or_die(user, domain);
    const double used = static_cast<double>(Orvane::Email::DiskUsage::get_disk_used(user, domain));
    // Here the use is a number rounded to two decimals, not the string that the listings give:
    // 1572864 bytes become 1.5.
    result.data({{"domain", domain},
                 {"user", user},
                 {"login", user},
                 {"diskused", std::round(used / Orvane::Email::Maildir::ONE_MEBIBYTE * 100) / 100}});
    return true;
}

// A webmail login other than the account itself is refused by an exception, not by a false return,
// so get_main_account_disk_usage refuses it in the same way.
bool get_main_account_disk_usage_bytes(Args&, Result& result) {
    if (is_webmail() && account_authuser() != account_user()) {
        throw Exception::Generic::raw("“" + account_authuser() + "” may not read the disk use of “" + account_user() + "”.",
                                      {{"user", account_user()}, {"authuser", account_authuser()}});
    }
    result.data(Orvane::Email::DiskUsage::get_disk_used(std::string(Orvane::Email::Maildir::MAIN_ACCOUNT_LOGIN),
                                                        main_domain()));
    return true;
}

bool get_main_account_disk_usage(Args& args, Result& result) {
    // The call leaves the byte count in the result, where the next line reads it and puts the
    // readable text in its place.
    if (!get_main_account_disk_usage_bytes(args, result)) return false;
    result.data(Math::_toHumanSize(Value::to_number(result.data())));
    return true;
}

bool count_pops(Args&, Result& result) {
    result.data(Orvane::Email::Count::count_pops());
    return true;
}

}  // namespace Orvane::API::Email
