/*
 * Counts mail accounts, either from the count file or by adding up the accounts listed in the mail
 * accounts database. Both public functions refuse the superuser first, then use fetch to ask the
 * database and sum to add up its answer.
 */
#include "Orvane/Email/Count.hpp"

#include <unistd.h>

#include "Orvane/Debug.hpp"
#include "Orvane/Email/Accounts.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Security/Authz.hpp"
#include <unistd.h>

#include "Orvane/LoadFile.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Email::Count {

namespace {


// A null only means that all domains count. An entry without an accounts map adds nothing.
std::int64_t sum(const Accounts::Answer& a, const std::string* only) {
    if (!a.map) {
        Debug::log_warn("The system could not count the mail accounts: " + a.error);
        return 0;
    }
    std::int64_t n = 0;
    for (const auto& [domain, entry] : a.map->items()) {
        if (only && domain != *only) continue;
        if (entry.is_object() && entry.contains("accounts") && entry["accounts"].is_object())
            n += static_cast<std::int64_t>(entry["accounts"].size());
    }
    return n;
}

Accounts::Answer fetch(const Options& options, std::optional<std::string> domain) {
    Accounts::Options o;
    o.event = Accounts::Event::fetch;
    o.no_disk = true;
    o.no_validate = options.no_validate;
    o.transaction_obj = options.transaction_obj;
    o.matchdomain = std::move(domain);
    return Accounts::manage_email_accounts_db(o);
}

}  // namespace

std::int64_t count_pops(const Options& options) {
    Security::Authz::verify_not_root();
    const std::string file =
        Paths::resolve(Accounts::get_homedir() + "/" + std::string(Accounts::EMAIL_ACCOUNTS_COUNT_FILE));
    // A missing file and a failed read both go on to the database; only the failure is logged.
    try {
        if (auto text = LoadFile::load_if_exists(file))
            return static_cast<std::int64_t>(Value::to_number(std::string_view(*text)));
    } catch (const std::exception& e) {
        Debug::log_warn("The system could not read “" + file + "”: " + Exception::get_string(e));
    }
    return sum(fetch(options, std::nullopt), nullptr);
}

std::int64_t count_pops_by_domain(const std::string& domain, const Options& options) {
    if (domain.empty()) throw Exception::MissingParameter(Exception::Fields{{"name", "domain"}});
    Security::Authz::verify_not_root();
    // The domain is used twice: it narrows the database query, and sum then skips any other domain
    // that the answer may still hold.
    return sum(fetch(options, domain), &domain);
}

}  // namespace Orvane::Email::Count
