// Orvane::Email::Accounts: the database of a panel account's mail accounts.
//
// Per domain, each mail login with its quota, disk use, a UUID kept for
// life and whether its login is locked. The database is a JSON file in the
// account's home directory (0600), a cache of the domain's account files
// (Orvane::Email::Files: the shadow file for logins and hashes, the quota
// file for quotas); it is brought in step with them when they changed, when
// its data is older than a time to live, or when its version differs.
//
//   {"__version": 3,
//    "example.com": {"accounts": {"bob": {"diskquota", "diskused",
//                    "disk_mtime", "UUID", "suspended_login"}},
//                    "account_count", "shadow_mtime", "quota_mtime", "disk_mtime"}}
//
// Writers serialise on the file's transaction lock; readers read the file
// as it stands and never block a writer. Run as the superuser, everything
// runs with the account's reduced privileges.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Orvane/Transaction/File/BaseReader.hpp"

namespace Orvane::Email::Accounts {

using json = nlohmann::json;

inline constexpr int TIMEOUT = 15;        // seconds one sync may spend refreshing disk use
inline constexpr int EMAILTTL = 14400;    // default time to live of cached data
inline constexpr int VERSION = 3;
extern bool DEBUG;                        // progress lines on standard error
inline constexpr std::string_view EMAIL_ACCOUNTS_CACHE_FILE = ".orvane/email_accounts.json";
inline constexpr std::string_view EMAIL_ACCOUNTS_COUNT_FILE = ".orvane/email_accounts_count";
inline constexpr std::string_view EMAIL_SUSPENSIONS_BASE_PATH = "/var/orvane/email_suspensions";
inline constexpr std::string_view EMAIL_SUSPENSIONS_FILE_NAME = "suspensions.json";
// The mark of a locked password in the shadow file format.
inline constexpr char LOCK_MARK = '!';
// Keys beginning with this are meta keys, never domains.
inline constexpr std::string_view META_PREFIX = "__";

// The clock (seconds since the epoch); tests move it.
extern std::function<double()> CLOCK;

enum class Event { fetch, add, remove, sync };

struct Options {
    Event event = Event::fetch;
    std::string email;                  // login@domain, for add and remove
    json quota;                         // for add
    std::optional<double> ttl;          // EMAILTTL when unset
    // An open transaction (the JSON writer or the JSON reader) to use; it is
    // left open.
    Transaction::File::BaseReader* transaction_obj = nullptr;
    bool no_validate = false;           // trust the file as it is
    std::optional<std::string> matchdomain;
    std::optional<std::string> regex;   // answer only addresses matching it
    bool get_restrictions = false;      // add the outgoing-mail suspensions
    bool no_disk = false;               // leave disk use alone
};

struct Answer {
    std::optional<json> map;  // the database (without "__version" unless just saved)
    std::string error;        // localised, when there is no map
};

// Opens, brings in step as the event asks, saves when changed, answers.
// An invalid regex gives no map and the error (also stored in
// Orvane::OVERROR (Orvane/Wrap.hpp) under "email"). Failures to open, read or save are
// logged: a damaged file is deleted and rebuilt; when even a new one cannot
// be opened, the answer comes from what could be read. Throws only what the
// reduced-privileges guard throws for an unknown account.
Answer manage_email_accounts_db(const Options& options = {});

// The database opened with its permissions (0600): the JSON writer
// transaction, or with `read_write` off the JSON reader. Throws as they do.
std::unique_ptr<Transaction::File::BaseReader> get_transaction(bool read_write = true);

// The database's path (resolved under the installation root).
std::string get_email_accounts_file_path(std::optional<std::string> homedir = std::nullopt);
// Email::Hooks::homedir, else the effective user's home (production path).
std::string get_homedir();

// The account's suspension data, or nothing when it is missing or cannot
// be parsed (logged with the path and the reason).
std::optional<json> _load_suspend_data(const std::string& user);

}  // namespace Orvane::Email::Accounts
