// Mail-account quotas: the quota value rules and the calls that read and
// change a line of the domain's quota file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "Orvane/API/Email.hpp"
#include "Orvane/API/Email/Outside.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Email/Accounts.hpp"
#include "Orvane/Email/Exists.hpp"
#include "Orvane/Email/Files.hpp"
#include "Orvane/Email/Maildir.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache/Find.hpp"
#include "Orvane/StringFunc/LineIterator.hpp"
#include "Orvane/StringFunc/Match.hpp"
#include "Orvane/Transaction/File/Raw.hpp"
#include "Orvane/Transaction/File/RawReader.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::API::Email {
namespace {

using StringFunc::LineIterator;
namespace Raw = Transaction::File;

constexpr const char* UNLIMITED = "unlimited";
// A cache of the main domain's accounts that a quota change makes stale.
constexpr const char* MAIN_DOMAIN_CACHE = "/.orvane/email_accounts.cache";

std::string text(const Args& args, std::string_view key) { return Value::to_text(args.get(key)); }

// Compares without regard to case, so "Unlimited" counts too. The cast to unsigned char is needed
// because std::tolower is undefined for negative char values.
bool is_unlimited_word(const json& v) {
    std::string s = Value::to_text(v);
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s == UNLIMITED;
}

}  // namespace

// --- Quotas ------------------------------------------------------------------

std::int64_t _massage_quota_value(const json& quota, const std::string& local_part, const std::string& domain,
                                  Result& result) {
    // Turns a requested quota into whole mebibytes, with 0 for unlimited. The account's own limit
    // is applied first and the server's maximum after it, so the second check also sees a value
    // that the first one put in.
    const std::string q = Value::to_text(quota);
    bool unlimited = !Value::is_true(quota) || is_unlimited_word(quota);
    std::int64_t mib = 0;
    if (!unlimited) {
        // Digits alone are accepted, which rules out signs and fractions. Eighteen digits are at
        // most 999999999999999999, below the 64-bit maximum of about 9.22e18, so stoll cannot
        // overflow.
        if (q.empty() || q.find_first_not_of("0123456789") != std::string::npos || q.size() > 18)
            throw Exception::InvalidParameter("The quota “[_1]” is not a valid number of megabytes.", {q});
        mib = std::stoll(q);
    }
    const json limit = ovdata().value("MAX_EMAILACCT_QUOTA", json());
    // With an account limit of 500, a request for 800 throws, one for 250 stays 250, and an
    // unlimited one becomes 500.
    if (Value::is_true(limit) && !is_unlimited_word(limit)) {
        const std::int64_t max = Value::to_integer(limit);
        if (!unlimited && mib > max) {
            throw Exception::InvalidParameter(
                "The quota cannot exceed [_1] bytes.", {max * Orvane::Email::Maildir::ONE_MEBIBYTE});
        }
        if (unlimited) {
            unlimited = false;
            mib = max;
        }
    }
    const std::int64_t server_max = Orvane::Email::Maildir::get_max_email_quota_mib();
    // Above the server maximum the request is not refused: the result gets a message and the quota
    // becomes unlimited.
    if (!unlimited && mib > server_max) {
        result.message("The quota for “[_1]” ([_2] bytes) is above the maximum ([_3] bytes): it is now unlimited.",
                       {local_part + "@" + domain, mib * Orvane::Email::Maildir::ONE_MEBIBYTE,
                        server_max * Orvane::Email::Maildir::ONE_MEBIBYTE});
        unlimited = true;
    }
    return unlimited ? 0 : mib;
}

bool get_pop_quota(Args& args, Result& result) {
    std::string domain = text(args, "domain");
    if (domain.empty()) domain = main_domain();
    std::string email = text(args, "email");
    // A webmail session reads its own quota, whatever address the arguments name.
    if (is_webmail()) {
        email = account_authuser();
        domain = _getdomain(email);
    }
    // Names a file: nothing that could leave the configuration directory.
    for (std::size_t p; (p = domain.find("..")) != std::string::npos;) domain.erase(p, 2);
    std::erase_if(domain, [](char c) { return c == '/' || c == '\0' || c == '\\' || c == ' ' || c == '\n'; });
    if (auto at = email.find('@'); at != std::string::npos) email.erase(at);

    std::vector<std::string> fields;
    Raw::RawReader reader(Orvane::Email::Files::quota_file_under(homedir(), domain));
    // A missing quota file, or a name that is_searchable refuses, leaves `fields` empty and is
    // answered like an account without a line.
    if (reader.get_data() && PwCache::Find::is_searchable(email)) {
        std::string data = *reader.get_data();
        LineIterator(data, [&](LineIterator& li) {
            if (!line_is_for(li.line(), email)) return;
            std::string_view rest = li.line().substr(email.size() + 1);
            // Two fields mean the line was found; the second is the text between the name's colon
            // and the next one, or the line's end.
            fields = {email, std::string(rest.substr(0, rest.find(':')))};
            li.stop();
        });
    }
    const bool as_bytes = Value::is_true(args.get("as_bytes"));
    // No entry means no quota: edit_pop_quota writes no line for an unlimited account. The answer
    // is then 0 in bytes, or the word otherwise.
    if (fields.size() < 2) {
        result.data(as_bytes ? json(0) : json(UNLIMITED));
        return true;
    }
    const double bytes = Value::to_number(std::string_view(fields[1]));
    if (as_bytes) {
        result.data(static_cast<std::int64_t>(bytes));
    } else {
        // Multiplying by 100, rounding and dividing keeps two decimals: 262144000 bytes give 250,
        // and 1000000 bytes give 0.95.
        result.data(std::round(bytes / Orvane::Email::Maildir::ONE_MEBIBYTE * 100) / 100);
    }
    return true;
}

bool edit_pop_quota(Args& args, Result& result) {
    std::string email = text(args, "email");
    std::string domain = text(args, "domain");
    if (domain.empty()) domain = main_domain();
    std::erase_if(email, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; });
    // Here the domain in the address wins over the domain argument, and the main domain serves
    // when neither names one.
    if (auto at = email.find('@'); at != std::string::npos) {
        domain = email.substr(at + 1);
        email.erase(at);
    }
    Orvane::Email::Exists::pop_exists_or_die(email, domain);
    // The quota is checked before the file is opened, so an invalid value throws with nothing
    // changed.
    const std::int64_t mib = _massage_quota_value(args.get("quota"), email, domain, result);

    auto txn = open_account_file_for_change(Orvane::Email::Files::quota_file_under(homedir(), domain), true);
    std::string kept;
    // A reference into the transaction: the line views below point into it, so the new content is
    // gathered in `kept` and handed over after the loop.
    const std::string& data = txn->get_data();
    std::size_t start = 0;
    while (start < data.size()) {
        auto end = data.find('\n', start);
        // A last line without a line end runs to the end of the data; `start` then lies past the
        // size and the loop stops.
        if (end == std::string::npos) end = data.size();
        std::string_view line = std::string_view(data).substr(start, end - start);
        start = end + 1;
        if (line.find_first_not_of(" \t\r\f\v") == std::string_view::npos) continue;
        // Leaves out the account's old lines, duplicates included and in any letter case. The
        // colon belongs to the match, so "bob:" does not remove "bobby:".
        if (StringFunc::Match::ibeginmatch(line, email + ":")) continue;
        kept.append(line).push_back('\n');
    }
    const std::int64_t bytes = Orvane::Email::Maildir::get_quota_in_bytes_from_mib(static_cast<double>(mib));
    // The file holds bytes, the unit get_pop_quota reads. For 0 no line is added, which is how
    // unlimited is stored.
    if (mib > 0) kept += email + ":" + std::to_string(bytes) + "\n";
    replace_account_file(*txn, std::move(kept));

    _set_permissions_on_email_files(domain, email, result);
    if (domain == main_domain()) {
        const std::string cached = Paths::resolve(homedir() + MAIN_DOMAIN_CACHE);
        // A cache that is not there is as good as a removed one, so ENOENT is not logged; other
        // failures are logged and do not stop the change.
        if (::unlink(cached.c_str()) != 0 && errno != ENOENT)
            Debug::log_warn("The system could not remove “" + cached + "”: " + std::strerror(errno));
    }
    const std::string address = email + "@" + domain;
    // Maildir accounts also carry the quota in their maildirsize file. A reported failure ends the
    // call here, when the quota file has already been replaced.
    if (Outside::get().get_mailbox_format_for_user(address) == "maildir") {
        auto outcome = Orvane::Email::Maildir::set_maildirsize_quota(email, domain, static_cast<double>(mib), true);
        if (outcome && !outcome->status) {
            Debug::log_warn(outcome->message);
            return false;
        }
    }
    // The accounts database gets the same byte value as the file, 0 standing for unlimited. An
    // answer without a map is a failure, and its error goes to the caller.
    Orvane::Email::Accounts::Options o;
    o.event = Orvane::Email::Accounts::Event::add;
    o.email = address;
    o.quota = bytes;
    if (auto answer = Orvane::Email::Accounts::manage_email_accounts_db(o); !answer.map) {
        result.raw_error(answer.error);
        return false;
    }
    _clear_dovecot_auth_cache(address, result);
    return true;
}

}  // namespace Orvane::API::Email
