/*
 * Keeps a per-user JSON cache of mail accounts in step with each domain's shadow and quota files,
 * and answers queries from it. A call finds the user, home and domains, drops root privileges,
 * opens or borrows a transaction, loads the data, applies the event, saves if something changed,
 * and only then filters a copy for the answer. Freshness rests on whole-second stamps in each
 * domain entry, compared with the file times of the sources. One state object carries the clock
 * reading, time to live and deadline through all domains of a call, so the stamps it writes agree.
 */
#include "Orvane/Email/Accounts.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <set>

#include "Orvane/AccessIds/ReducedPrivileges.hpp"
#include "Orvane/Config/LoadOvUserFile.hpp"
#include "Orvane/ConfigFiles.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Email/Accounts/Cache.hpp"
#include "Orvane/Email/DiskUsage.hpp"
#include "Orvane/Email/Files.hpp"
#include "Orvane/Email/Names.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Write.hpp"
#include "Orvane/LoadFile.hpp"
#include "Orvane/Logger.hpp"
#include "Orvane/App.hpp"
#include "Orvane/Email/Hooks.hpp"
#include "Orvane/Wrap.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/Regex.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/SafeDir/MK.hpp"
#include "Orvane/TimeHiRes.hpp"
#include "Orvane/Transaction/File/JSON.hpp"
#include "Orvane/Transaction/File/RawReader.hpp"
#include "Orvane/UUID.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Email::Accounts {

bool DEBUG = false;
// Fractional seconds: the stamps use the floor of this, while the sync deadline uses the value as
// it is.
std::function<double()> CLOCK = [] { return TimeHiRes::time(); };

namespace {

using Writer = Transaction::File::JSON;
using Reader = Transaction::File::JSONReader;
// Given to the database when it is opened for writing and to the count file.
constexpr mode_t DB_MODE = 0600;

void debug(const std::string& line) {
    if (DEBUG) std::cerr << "[email accounts] " << line << "\n";
}

// A key shorter than the prefix is simply unequal: "__version" is a meta key, "_x" and the empty
// key are not.
bool is_meta(const std::string& key) { return key.compare(0, META_PREFIX.size(), META_PREFIX) == 0; }

// Whether a file (resolved path) exists and has data, and the latest time
// its last change can have happened: its modification time to the
// nanosecond plus one tick of the coarse clock that file times may lag by.
// A stamp (a whole second) proves a read came after that change only when
// it is later than this time.
struct Source {
    // The defaults describe a missing file: zero time and zero size.
    bool exists = false;
    double changed_by = 0;
    off_t size = 0;
};
// Falls back to a whole second when the coarse clock cannot be queried, which can only cause extra
// syncs, not missed changes.
double file_time_lag() {
    timespec res {};
    if (::clock_getres(CLOCK_REALTIME_COARSE, &res) != 0) return 1;
    return static_cast<double>(res.tv_sec) + static_cast<double>(res.tv_nsec) / 1e9;
}
Source stat_source(const std::string& path) {
    // Measured once per process, as the clock's resolution is the same for every file.
    static const double lag = file_time_lag();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    const double mtime = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    return {true, mtime + lag, st.st_size};
}
// The source time for can_skip_sync, which accepts a stamp equal to it.
double stamp_floor(const Source& s) { return s.exists ? std::nextafter(s.changed_by, HUGE_VAL) : 0; }

struct Account {
    std::string user;
    std::vector<std::string> domains;
};

// The hooks take precedence; each value they leave empty is looked up by itself. The domains need
// a user name, so without one the list stays empty.
Account current_account() {
    Account a{Email::Hooks::user(), Email::Hooks::domains()};
    if (a.user.empty()) a.user = PwCache::getusername().value_or("");
    if (a.domains.empty() && !a.user.empty()) a.domains = Config::LoadOvUserFile::loadovuserfile(a.user).domains_ar();
    return a;
}

// Returns a guard that the caller must hold for as long as the reduced privileges are needed. A
// process that is not root gets null, having nothing to reduce. An empty name or "root" throws,
// because there is no lesser account to switch to.
std::shared_ptr<void> reduce_if_root(const std::string& user) {
    if (::geteuid() != 0) return nullptr;
    if (user.empty() || user == "root")
        throw Exception::Generic("The mail-account database of the superuser does not exist.");
    namespace RP = AccessIds::ReducedPrivileges;
    return Registry::provided<RP::Interface>(RP::MODULE).reduce(user);
}

// An exhausted disk quota is recognised only when the exception is an Exception::Error whose
// "error" field is the integer EDQUOT; it then goes straight to the logger object. Every other
// failure goes through log_warn with the same text.
void log_open_failure(const std::string& path, const std::exception& e) {
    const auto* err = dynamic_cast<const Exception::Error*>(&e);
    const bool edquot = err && err->get("error").is_number_integer() && err->get("error").get<int>() == EDQUOT;
    const std::string text = "The system could not open the mail-account database “" + path +
                             "”: " + Exception::get_string(e);
    if (edquot)
        Debug::logger()->warn(text);
    else
        Debug::log_warn(text);
}

std::unique_ptr<Writer> open_writer(const std::string& path) {
    Transaction::File::Options o;
    o.path = path;
    o.permissions = DB_MODE;
    return Writer::open(o);
}

// The lines of a colon-separated account file: (first field, second field).
std::vector<std::pair<std::string, std::string>> read_fields(const std::string& text) {
    // "bob:!x:1" gives ("bob", "!x") and a line without a colon gives an empty second field. Empty
    // lines are kept as empty pairs, which the callers skip. Duplicates stay in file order, so for
    // a repeated login the last line decides.
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto nl = text.find('\n', start);
        std::string_view line(text.data() + start, (nl == std::string::npos ? text.size() : nl) - start);
        start = nl == std::string::npos ? text.size() : nl + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto c1 = line.find(':');
        const std::string_view first = line.substr(0, c1);
        std::string_view second;
        if (c1 != line.npos) {
            second = line.substr(c1 + 1);
            second = second.substr(0, second.find(':'));
        }
        out.emplace_back(std::string(first), std::string(second));
    }
    return out;
}

// Only plain digits become a number: "250" is stored as 250, while "", "-1" and "10M" stay text.
json quota_value(const std::string& text) {
    if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return static_cast<std::int64_t>(Value::to_number(std::string_view(text)));
    return text;
}

// Shared by all domains of one call. The deadline has no default and must be set before the first
// sync_domain; deadline_reported limits the timeout warning to one per call, while refresh_skipped
// starts anew with each domain read.
struct SyncState {
    double now;
    double ttl;
    double deadline;
    bool no_disk;
    bool deadline_reported = false;
    bool refresh_skipped = false;  // in the domain being synced
};

// Brings one domain in step; true when its entry changed.
bool sync_domain(json& data, const std::string& home, const std::string& domain, SyncState& s) {
    const std::string shadow = Files::shadow_file_under(home, domain);
    const std::string quota = Files::quota_file_under(home, domain);
    const Source shadow_src = stat_source(shadow);
    // An empty shadow file counts as no accounts, just like a missing one, and the whole entry
    // goes, quotas and UUIDs included.
    if (!shadow_src.exists || shadow_src.size == 0) {
        debug(domain + ": no accounts file, dropped");
        return data.erase(domain) > 0;
    }
    bool changed = false;
    // The file may hold a value of the wrong type here; replacing it lets the code below index
    // without a type error.
    if (!data[domain].is_object()) {
        data[domain] = json::object();
        changed = true;
    }
    json& entry = data[domain];
    if (!entry["accounts"].is_object()) {
        entry["accounts"] = json::object();
        changed = true;
    }
    json& accounts = entry["accounts"];
    if (accounts.erase("") > 0) changed = true;

    const Source quota_src = stat_source(quota);
    std::vector<Cache::Pair> pairs{{"shadow_mtime", stamp_floor(shadow_src)},
                                   {"quota_mtime", stamp_floor(quota_src)}};
    // A run that leaves disk use alone neither needs nor writes this stamp, so it must not be
    // asked for.
    if (!s.no_disk) pairs.emplace_back("disk_mtime", std::nullopt);
    // With now at 20000 and a time to live of 14400, stamps from 5601 to 19999 are accepted. A
    // stamp from the current second is refused, so a second call within the same second syncs
    // again.
    if (Cache::can_skip_sync(entry, s.now - s.ttl + 1, s.now - 1, pairs)) {
        debug(domain + ": fresh");
        return changed;
    }

    // The stamp is the time the call began, before the file is read. If the file changes during
    // the read, its time is later than the stamp and the next call reads it again.
    entry["shadow_mtime"] = s.now;
    changed = true;
    std::optional<std::string> text;
    try {
        text = LoadFile::load(shadow);
    } catch (const std::exception& e) {
        Debug::log_warn("The system could not read “" + shadow + "”: " + Exception::get_string(e));
        return changed;
    }
    std::set<std::string> seen;
    s.refresh_skipped = false;
    for (const auto& [login, hash] : read_fields(*text)) {
        if (login.empty() || !Names::is_usable_login(login)) continue;
        seen.insert(login);
        // An account already known keeps its object, and with it its UUID and last disk use; a new
        // login starts empty.
        json& acct = accounts[login];
        if (!acct.is_object()) acct = json::object();
        if (!s.no_disk) {
            // A stamp later than now also counts as stale; otherwise a clock set back would freeze
            // the disk use until time caught up.
            const bool stale = !acct.contains("disk_mtime") || !acct["disk_mtime"].is_number() ||
                               acct["disk_mtime"].get<double>() + s.ttl < s.now ||
                               acct["disk_mtime"].get<double>() > s.now;
            // The live clock is asked before each refresh, so a refresh already begun is not
            // interrupted. Past the deadline the loop still goes on, because logins, UUIDs and
            // lock marks must be complete for the removal step below.
            if (stale && CLOCK() >= s.deadline) {
                s.refresh_skipped = true;
                if (!s.deadline_reported) Debug::log_warn("The mail-account sync ran out of time; older disk use kept.");
                s.deadline_reported = true;
            } else if (stale) {
                const json info = DiskUsage::get_email_account_disk_usage_file_info(login + "@" + domain);
                // Usage data older than the stored stamp is ignored, so it cannot replace a newer
                // figure. With a disk_mtime of 500, info from 400 is dropped and info from 500 is
                // taken.
                const bool fresh_info = info.is_object() && info.contains("mtime") && info["mtime"].is_number() &&
                                        (!acct.contains("disk_mtime") || !acct["disk_mtime"].is_number() ||
                                         info["mtime"].get<double>() >= acct["disk_mtime"].get<double>());
                if (fresh_info) {
                    acct["diskused"] = DiskUsage::get_usage_from_file_info(info);
                    acct["disk_mtime"] = s.now;
                } else if (!acct.contains("diskused")) {
                    // Gives a new account a figure even when no usage data was found; disk_mtime
                    // is left unset, so the next sync of the domain tries again.
                    acct["diskused"] = 0;
                }
            }
        }
        if (!acct.contains("UUID")) acct["UUID"] = UUID::random_uuid();
        // Only the first character counts: "!abc" is suspended, while "abc!" and an empty hash are
        // not.
        acct["suspended_login"] = !hash.empty() && hash.front() == LOCK_MARK ? 1 : 0;
    }
    // A domain whose refreshes the deadline cut short is not fresh.
    if (!s.no_disk && !s.refresh_skipped) entry["disk_mtime"] = s.now;

    // Logins no longer in the shadow file go. This relies on the loop above having recorded each
    // usable login, including those whose disk use was not refreshed.
    for (auto it = accounts.begin(); it != accounts.end();)
        it = seen.count(it.key()) ? std::next(it) : accounts.erase(it);
    if (accounts.empty()) {
        entry["account_count"] = 0;
        return changed;
    }

    // Judged apart from the shadow file, so a password change alone does not cause the quotas to
    // be read again.
    const bool quota_due = !entry.contains("quota_mtime") || !entry["quota_mtime"].is_number() ||
                           entry["quota_mtime"].get<double>() < stamp_floor(quota_src) ||
                           entry["quota_mtime"].get<double>() < s.now - s.ttl;
    if (quota_due) {
        std::optional<std::string> qtext;
        try {
            qtext = LoadFile::load_if_exists(quota);
        } catch (const std::exception& e) {
            Debug::log_warn("The system could not read “" + quota + "”: " + Exception::get_string(e));
        }
        if (!qtext) {
            if (Debug::level) Debug::log_debug("No quota file for " + domain);
            // quota_mtime is not stamped, so the next call looks for the file again.
            return changed;
        }
        for (const auto& [login, q] : read_fields(*qtext)) {
            // The shadow file decides which accounts exist; a quota line for an unknown login must
            // not create one.
            if (login.empty() || !accounts.contains(login)) continue;
            const json v = quota_value(q);
            if (accounts[login].value("diskquota", json()) != v) accounts[login]["diskquota"] = v;
        }
        entry["quota_mtime"] = s.now;
    }
    return changed;
}

// Works on the answer, not the stored data, so the flags are never saved. Suspensions for domains
// or logins that the answer lacks are passed over.
void add_restrictions(json& answer, const std::string& user) {
    const auto susp = _load_suspend_data(user);
    if (!susp || !susp->is_object()) return;
    for (const auto& [domain, d] : susp->items()) {
        if (!answer.contains(domain) || !answer[domain].is_object() || !d.is_object()) continue;
        json& accounts = answer[domain]["accounts"];
        if (!accounts.is_object()) continue;
        for (const auto& [kind, field] : {std::pair{"suspended", "suspended_outgoing"}, {"hold", "hold_outgoing"}}) {
            if (!d.contains(kind) || !d[kind].is_object()) continue;
            for (const auto& [login, _] : d[kind].items())
                if (accounts.contains(login)) accounts[login][field] = 1;
        }
    }
}

// Sums the account_count of every domain. If one domain has no count, nothing is written and the
// earlier file stays, since a partial sum would mislead.
void write_count_file(const json& data, const std::string& home) {
    std::int64_t total = 0;
    for (const auto& [key, entry] : data.items()) {
        if (is_meta(key)) continue;
        if (!entry.is_object() || !entry.contains("account_count")) return;
        total += entry["account_count"].get<std::int64_t>();
    }
    const std::string path = Paths::resolve(home + "/" + std::string(EMAIL_ACCOUNTS_COUNT_FILE));
    if (!FileUtils::Write::overwrite_no_exceptions(path, std::to_string(total), DB_MODE))
        Debug::log_warn("The system could not write the mail-account count file “" + path + "”.");
}

}  // namespace

std::string get_homedir() {
    const std::string home = Email::Hooks::homedir();
    if (!home.empty()) return home;
    return PwCache::gethomedir().value_or("");
}

std::string get_email_accounts_file_path(std::optional<std::string> homedir) {
    return Paths::resolve((homedir ? *homedir : get_homedir()) + "/" + std::string(EMAIL_ACCOUNTS_CACHE_FILE));
}

std::unique_ptr<Transaction::File::BaseReader> get_transaction(bool read_write) {
    const std::string path = get_email_accounts_file_path();
    // The directory must exist before the transaction can create its file in it.
    SafeDir::MK::safemkdir(path.substr(0, path.rfind('/')), 0700);
    if (read_write) return open_writer(path);
    return std::make_unique<Reader>(path);
}

std::optional<json> _load_suspend_data(const std::string& user) {
    // The name becomes a directory in the path, so it is checked before the path is built.
    if (!ConfigFiles::is_safe_user_file_name(user)) return std::nullopt;
    const std::string path = Paths::resolve(std::string(EMAIL_SUSPENSIONS_BASE_PATH) + "/" + user + "/" +
                                            std::string(EMAIL_SUSPENSIONS_FILE_NAME));
    std::optional<std::string> text;
    try {
        text = LoadFile::load_if_exists(path);
    } catch (const std::exception& e) {
        Debug::log_warn("The system could not read “" + path + "”: " + Exception::get_string(e));
        return std::nullopt;
    }
    // A missing file is the normal case of no suspensions and is not logged.
    if (!text) return std::nullopt;
    // With exceptions turned off, bad JSON comes back as a discarded value, tested next.
    json data = json::parse(*text, nullptr, false);
    if (data.is_discarded()) {
        Debug::log_warn("The system could not parse “" + path + "”: it is not valid JSON.");
        return std::nullopt;
    }
    return data;
}

Answer manage_email_accounts_db(const Options& options) {
    SyncState s;
    // Cut to a whole second, which is what the stamp comparison assumes.
    s.now = std::floor(CLOCK());
    s.ttl = options.ttl.value_or(EMAILTTL);
    s.no_disk = options.no_disk;
    bool no_validate = options.no_validate;
    Event event = options.event;

    const Account account = current_account();
    const std::string home = get_homedir();
    const std::string path = get_email_accounts_file_path(home);

    // The casts tell which kind of transaction the caller passed. With a reader the data can still
    // be brought in step for the answer, but nothing is saved.
    Writer* writer = dynamic_cast<Writer*>(options.transaction_obj);
    Reader* given_reader = dynamic_cast<Reader*>(options.transaction_obj);
    const bool file_exists = ::access(path.c_str(), F_OK) == 0;
    // Without a transaction from the caller, only a fetch that skips validation of an existing
    // file can do with a reader; everything else may have to save.
    const bool want_write = writer || (!options.transaction_obj && (!file_exists || event != Event::fetch || !no_validate));

    // Taken before any file is created, opened or deleted here. It is declared ahead of the own
    // transactions, so they are destroyed first, still under the reduced privileges.
    auto reduced = reduce_if_root(account.user);

    std::unique_ptr<Writer> own_writer;
    std::unique_ptr<Reader> own_reader;
    json data;
    bool writable = writer != nullptr;
    if (!options.transaction_obj) {
        SafeDir::MK::safemkdir(path.substr(0, path.rfind('/')), 0700);
        if (want_write) {
            try {
                own_writer = open_writer(path);
            } catch (const std::exception& e) {
                log_open_failure(path, e);
                ::unlink(path.c_str());
                try {
                    own_writer = open_writer(path);
                } catch (const std::exception& e2) {
                    log_open_failure(path, e2);
                }
            }
            writer = own_writer.get();
            writable = writer != nullptr;
        }
        // Reached by a plain read and also when both attempts to open a writer failed; the answer
        // then comes from a reader and is not saved.
        if (!writer) {
            try {
                own_reader = std::make_unique<Reader>(path);
            } catch (const std::exception& e) {
                Debug::log_warn("The system could not read the mail-account database “" + path +
                                "”: " + Exception::get_string(e));
            }
            given_reader = own_reader.get();
        }
    }
    try {
        if (writer)
            data = writer->get_data();
        else if (given_reader)
            data = given_reader->get_data();
    } catch (const std::exception& e) {
        Debug::log_warn("The system could not read the mail-account database “" + path + "”: " + Exception::get_string(e));
        // Null fails the object check below, so an unreadable database is rebuilt like one of
        // another version.
        data = nullptr;
    }
    if (!data.is_object() || data.value("__version", json()) != json(VERSION)) {
        data = json::object();
        // An empty database cannot be taken as it is, so even a fetch that asked for no validation
        // becomes a sync.
        no_validate = false;
    }
    // Taken out while working and put back just before saving.
    data.erase("__version");

    std::vector<std::string> wanted;
    if (options.matchdomain) {
        // A domain that is not the account's own leaves the list empty, so nothing is synced for
        // it.
        if (std::find(account.domains.begin(), account.domains.end(), *options.matchdomain) != account.domains.end())
            wanted.push_back(*options.matchdomain);
    } else {
        wanted = account.domains;
    }
    bool modified = false;
    // Entries of domains the account no longer has are pruned only on a full run. With matchdomain
    // the list holds at most one name, and pruning by it would delete all the others.
    if (!options.matchdomain) {
        for (auto it = data.begin(); it != data.end();) {
            const bool keep = is_meta(it.key()) || std::find(wanted.begin(), wanted.end(), it.key()) != wanted.end();
            if (keep) {
                ++it;
            } else {
                it = data.erase(it);
                modified = true;
            }
        }
    }

    if (event == Event::fetch && !no_validate) event = Event::sync;
    if (event == Event::add || event == Event::remove) {
        const auto at = options.email.find('@');
        const std::string login = options.email.substr(0, at);
        const std::string domain = at == std::string::npos ? std::string() : options.email.substr(at + 1);
        if (!login.empty() && !domain.empty() && !is_meta(domain)) {
            json& entry = data[domain];
            if (!entry.is_object()) entry = json::object();
            if (!entry["accounts"].is_object()) entry["accounts"] = json::object();
            if (event == Event::add) {
                entry["accounts"][login] = json{{"diskquota", options.quota},
                                                {"diskused", DiskUsage::get_disk_used(login, domain)},
                                                {"disk_mtime", s.now},
                                                {"UUID", UUID::random_uuid()}};
            } else {
                entry["accounts"].erase(login);
            }
            entry["account_count"] = entry["accounts"].size();
            // Only a domain synced before gets new stamps. One without them must stay unstamped,
            // or the next sync would take this single account for the domain's full list.
            if (entry.contains("shadow_mtime")) {
                entry["shadow_mtime"] = s.now;
                entry["quota_mtime"] = s.now;
            }
            modified = true;
        }
    } else if (event == Event::sync) {
        // One allowance for all domains together: started at 1000.5, refreshes stop at 1015.5.
        s.deadline = CLOCK() + TIMEOUT;
        for (const auto& domain : wanted)
            if (Names::is_usable_domain(domain) && sync_domain(data, home, domain, s)) modified = true;
    }

    bool saved = false;
    if (modified && writable && writer) {
        // sync_domain can return without updating the count, and write_count_file gives up on a
        // domain that has none, so the counts are set here.
        for (const auto& domain : wanted)
            if (data.contains(domain) && data[domain].is_object())
                data[domain]["account_count"] = data[domain]["accounts"].size();
        data["__version"] = VERSION;
        try {
            writer->set_data(data);
            // An own transaction ends with the save; the caller's is saved but left open.
            if (own_writer)
                own_writer->save_and_close_or_die();
            else
                writer->save_or_die();
            saved = true;
        } catch (const std::exception& e) {
            Debug::log_warn("The system could not save the mail-account database “" + path +
                            "”: " + Exception::get_string(e));
        }
        // Written only after a successful save, so the count does not run ahead of the database.
        if (saved) write_count_file(data, home);
    }
    // Covers runs without changes and failed saves. The open check avoids closing a writer that
    // the failed save had already closed.
    if (!saved && own_writer && own_writer->is_open()) {
        try {
            own_writer->close_or_die();
        } catch (const std::exception& e) {
            Debug::log_warn("The system could not close the mail-account database “" + path +
                            "”: " + Exception::get_string(e));
        }
    }

    // The filters below remove entries from this copy only.
    json answer = data;
    // A failed save has already put the version back into the data, so it is removed here.
    if (!saved) answer.erase("__version");
    if (options.matchdomain) {
        for (auto it = answer.begin(); it != answer.end();)
            it = (it.key() == *options.matchdomain || it.key() == "__version") ? std::next(it) : answer.erase(it);
    }
    if (options.regex) {
        std::optional<Regex::Pattern> pattern;
        try {
            pattern.emplace(*options.regex);
        } catch (const std::exception&) {
            const std::string error =
                Exception::localize("The pattern “[_1]” is not a valid regular expression.", {*options.regex});
            Orvane::OVERROR["email"] = error;
            // The event has been applied and saved by now; a bad pattern withholds only the
            // answer.
            return {std::nullopt, error};
        }
        for (auto& [domain, entry] : answer.items()) {
            if (is_meta(domain) || !entry.is_object() || !entry["accounts"].is_object()) continue;
            json& accounts = entry["accounts"];
            for (auto it = accounts.begin(); it != accounts.end();) {
                bool match = false;
                try {
                    // A pattern that fails while matching counts as no match for that address.
                    match = pattern->matches(it.key() + "@" + domain);
                } catch (const std::exception&) {
                }
                it = match ? std::next(it) : accounts.erase(it);
            }
        }
    }
    // Comes last, so only accounts that passed the filters are flagged.
    if (options.get_restrictions) add_restrictions(answer, account.user);
    return {answer, {}};
}

}  // namespace Orvane::Email::Accounts
