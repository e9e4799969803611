// Creating and deleting mail accounts: the lines of the domain's password,
// shadow and quota files, the mailbox directories and what hangs on them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "Orvane/API/Email.hpp"
#include "Orvane/API/Email/Outside.hpp"
#include "Orvane/Auth/Generate.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Email/Accounts.hpp"
#include "Orvane/Email/Count.hpp"
#include "Orvane/Email/Exists.hpp"
#include "Orvane/Email/Files.hpp"
#include "Orvane/Email/Maildir.hpp"
#include "Orvane/Email/Normalize/EmailLocalPart.hpp"
#include "Orvane/Email/Normalize/EmailOrvane.hpp"
#include "Orvane/Email/PrivsStore.hpp"
#include "Orvane/Email/SuspendedIncoming.hpp"
#include "Orvane/Mailman/Filesys.hpp"
#include "Orvane/Transaction/File/RawReader.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Mkdir.hpp"
#include "Orvane/PasswdStrength/Check.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/StringFunc/Match.hpp"
#include "Orvane/StringFunc/Trim.hpp"
#include "Orvane/Transaction/File/Raw.hpp"
#include "Orvane/Validate/EmailLocalPart.hpp"
#include "Orvane/Validate/EmailOrvane.hpp"
#include "Orvane/Validate/FilesystemNodeName.hpp"
#include "Orvane/Validate/VirtualUsername.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::API::Email {
namespace {

namespace Raw = Transaction::File;
namespace fs = std::filesystem;

// Endings that, after a dash, make an address belong to a mailing list: with a list "news", the
// address "news-admin" is taken. add_pop tests new names against them.
const std::set<std::string> MAILING_LIST_SUFFIXES = {"admin", "bounces",   "confirm", "join",       "leave",
                                                     "owner", "request",   "subscribe", "unsubscribe"};
// A generated hash may not hold this (it separates the shadow fields).
constexpr char HASH_FORBIDDEN = ':';
// Bounds the loop in add_pop that generates a new hash while the last one is empty or holds the
// field separator.
constexpr int MAX_HASH_TRIES = 5;
// Below the home.
constexpr const char* MAIL_DIR = "mail";
constexpr const char* SETTINGS_DIR = ".orvane";
constexpr mode_t SETTINGS_DIR_MODE = 0700;
// Mode 0751 lets other users pass through a mail directory to a name they know, but not list it;
// the settings directory (0700) shuts them out and the configuration directories (0750) admit the
// group.
constexpr mode_t MAIL_DOMAIN_DIR_MODE = 0751;
constexpr mode_t CONFIG_DIR_MODE = 0750;
// The folder every new account gets, and the word that keeps a mailbox.
constexpr const char* DEFAULT_FOLDER = "Archive";
// Compared with the whole "flags" argument of delete_pop, so the word has to stand there alone.
constexpr const char* KEEP_MAILBOX_FLAG = "keepdir";
// The exception class text that makes a failed link removal a warning.
constexpr const char* AUTHN_LINK_SOFT_FAILURE = "NotFound";

std::string text(const Args& args, std::string_view key) { return Value::to_text(args.get(key)); }

// Keeps a name from climbing out of its directory when it becomes part of a path. The search
// repeats until no pair is left: "a...b" becomes "a.b" and "a....b" becomes "ab".
std::string strip_dotdot(std::string s) {
    for (std::size_t p; (p = s.find("..")) != std::string::npos;) s.erase(p, 2);
    return s;
}

// The legacy link's name under the home: the address, '_' made "__" and
// '.' and '@' made '_'.
std::string legacy_link_name(const std::string& address) {
    std::string out;
    for (char c : address) {
        if (c == '_') {
            out += "__";
        } else if (c == '.' || c == '@') {
            out += '_';
        } else {
            out += c;
        }
    }
    return out;
}

// True when the text may stand as a hash field of a shadow line.
bool is_storable_hash(std::string_view h) {
    // Wants "$", one digit and "$" in front, so "$6$..." passes and "$2y$..." does not. A colon
    // would start a new shadow field and a line break a new line; blanks, control characters and
    // DEL are refused with them.
    if (h.size() < 3 || h[0] != '$' || h[1] < '0' || h[1] > '9' || h[2] != '$') return false;
    for (unsigned char c : h)
        if (c == ':' || c <= ' ' || c == 0x7f) return false;
    return true;
}

// Closes the database transaction, logging a failure.
void close_logged(std::unique_ptr<Raw::BaseReader>& db) {
    // The handle is typed as a reader, and only the read-write kind has a close that reports
    // failure. Any other reader is just released by the reset, which also leaves the caller's
    // pointer empty.
    if (auto* t = dynamic_cast<Raw::Base*>(db.get())) {
        if (auto r = t->close(); !r.ok) Debug::log_warn(r.error);
    }
    db.reset();
}

// The open, locked files of one domain. A null pointer is a file that was not asked for or is
// already closed; a non-empty `error` means that opening failed and none of the three is open.
// Callers must look at `error` before they use a pointer.
struct DomainFiles {
    std::unique_ptr<Raw::Raw> passwd, shadow, quota;
    std::string error;
    void close_all() {
        for (auto* t : {&passwd, &shadow, &quota}) {
            if (!*t) continue;
            if (auto r = (*t)->close(); !r.ok) Debug::log_warn(r.error);
            t->reset();
        }
    }
};

}  // namespace

DomainFiles _get_domain_email_dbs_transaction(const std::string& domain, bool skip_quota);

// Creates the files that do not exist yet and opens them in the order password, shadow, quota.
// Creating and deleting both come through here, so they take the locks in the same order and
// cannot block each other by holding one file each.
DomainFiles _get_domain_email_dbs_transaction(const std::string& domain, bool skip_quota) {
    DomainFiles f;
    try {
        f.passwd = open_account_file_for_change(Orvane::Email::Files::passwd_file_under(homedir(), domain), true);
        f.shadow = open_account_file_for_change(Orvane::Email::Files::shadow_file_under(homedir(), domain), true);
        if (!skip_quota) f.quota = open_account_file_for_change(Orvane::Email::Files::quota_file_under(homedir(), domain), true);
    } catch (const std::exception& e) {
        // One file may be open when the next one fails; closing them all drops the locks already
        // taken. The caller gets the text in `error` instead of an exception.
        f.error = Exception::get_string(e);
        Debug::log_warn(f.error);
        f.close_all();
    }
    return f;
}

namespace {

// Scans line by line, the last one also without a newline. The colon belongs to the compared
// prefix, so looking for "bob" does not find "bobby:...".
bool file_has_login(const std::string& text, const std::string& local_part, bool fold_case) {
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 1;
        const std::string prefix = local_part + ":";
        if (fold_case ? StringFunc::Match::ibeginmatch(line, prefix) : line.starts_with(prefix)) return true;
    }
    return false;
}

// The lines of `text` without blank ones and without those of the login
// (ignoring case); sets `dropped` when one of the login's went.
std::string without_login(const std::string& text, const std::string& local_part, bool& dropped) {
    std::string kept;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Carriage returns and NUL bytes are dropped from the lines that stay as well, so a
        // rewrite also tidies the file. This comes before the blank test, which makes a line
        // holding just "\r" count as blank.
        std::erase_if(line, [](char c) { return c == '\r' || c == '\0'; });
        if (line.find_first_not_of(" \t\f\v") == std::string::npos) continue;
        // `dropped` is only ever set, never cleared, so the caller has to start it at false.
        // Duplicate lines of the login all go, since the scan runs to the end.
        if (StringFunc::Match::ibeginmatch(line, local_part + ":")) {
            dropped = true;
            continue;
        }
        kept += line + "\n";
    }
    return kept;
}

// Removes a directory tree below `base` without following any link: a link
// (to a directory or not) is removed as a link. Runs as the account, which
// is how every function here runs. Never throws; a failure is logged.
void remove_tree_below(const std::string& base, const std::string& tree) {
    std::error_code ec;
    // The base is resolved first, so a link in the path to the home itself does not count as a
    // link on the way down; the walk below tests just the parts after it.
    const fs::path b = fs::weakly_canonical(base, ec);
    const fs::path p(tree);
    // Only a path that lies below the home, with no link on the way there.
    fs::path walk = b;
    const fs::path rel = p.lexically_relative(b);
    // An empty result means the two paths cannot be related, and a leading ".." means that the
    // tree lies outside the base. In both cases nothing is removed.
    if (rel.empty() || *rel.begin() == "..") return;
    for (auto it = rel.begin(); it != rel.end(); ++it) {
        walk /= *it;
        auto st = fs::symlink_status(walk, ec);
        if (ec || !fs::exists(st)) return;
        // A link in the middle of the path ends the walk with nothing removed, because what
        // follows lies wherever the link points. As the last part it is what was asked for, and
        // just the link goes.
        if (fs::is_symlink(st)) {
            if (std::next(it) == rel.end()) fs::remove(walk, ec);  // the link itself, never its target
            return;
        }
    }
    // remove_all does not follow links inside the tree.
    fs::remove_all(walk, ec);
    if (ec) Debug::log_warn("The system could not remove “" + walk.string() + "”: " + ec.message());
}

// mailbox_dir gives the production path, as it is written into the password file and the legacy
// link; this is the resolved one, for working on the disk.
std::string mailbox_path(const std::string& domain, const std::string& local_part) {
    return Paths::resolve(Orvane::Email::Exists::mailbox_dir(homedir(), domain, local_part));
}

}  // namespace

// Exact in case, so callers pass the name as it is stored; add_pop lower-cases it first. A domain
// that is not the account's and a file without data both mean no such account. False can also mean
// the file could not be read, and then the result holds an error.
bool _pop_exists(const std::string& local_part, std::string domain, Result& result) {
    if (domain.empty()) domain = main_domain();
    if (!is_account_domain(domain)) return false;
    const std::string path = Orvane::Email::Files::passwd_file_under(homedir(), domain);
    try {
        Raw::RawReader reader(path);
        return reader.get_data() && file_has_login(*reader.get_data(), local_part, false);
    } catch (const std::exception& e) {
        Debug::log_warn("The system could not read “" + path + "”: " + Exception::get_string(e));
        result.error("The system could not read “[_1]”: [_2]", {path, Exception::get_string(e)});
        return false;
    }
}

// The configuration directory comes first because the domain's directory lies in it. With an empty
// domain just the outer one is ensured.
void _ensure_etc_domain_dir(const std::string& domain) {
    const std::string conf = Paths::resolve(homedir() + "/" + std::string(Orvane::Email::Files::CONFIG_DIR));
    Mkdir::ensure_directory_existence_and_mode(conf, CONFIG_DIR_MODE);
    if (!domain.empty())
        Mkdir::ensure_directory_existence_and_mode(Orvane::Email::Files::config_dir_under(homedir(), domain),
                                                   CONFIG_DIR_MODE);
}

// Works through the list in order, so a parent has to stand before its children.
void _add_pop_dirs_and_modes(const std::vector<std::string>& dirs, mode_t mode) {
    for (const auto& d : dirs) Mkdir::ensure_directory_existence_and_mode(d, mode);
}

// Does nothing for a domain without TLS. A failed request is reported as a warning, since the mail
// account it follows has already been written.
void _schedule_dovecot_config_rebuild_and_restart_if_needed(const std::string& domain, Result& result) {
    if (!Outside::get().has_tls(domain)) return;
    try {
        admin_call(Ops::SCHEDULE_REBUILD, {domain});
    } catch (const std::exception& e) {
        result.raw_warning(Exception::get_string(e));
    }
}

void _remove_outgoing_suspension_and_hold(const std::string& local_part, const std::string& domain) {
    const std::string address = local_part + "@" + domain;
    // Each operation has its own try, so a failure to unsuspend does not keep the hold from being
    // released. Failures are just logged, which lets delete_pop carry on.
    for (const char* op : {Ops::UNSUSPEND_OUTGOING, Ops::RELEASE_OUTGOING}) {
        try {
            admin_call(op, {address});
        } catch (const std::exception& e) {
            Debug::log_warn("The system could not lift the outgoing restriction of “" + address +
                            "”: " + Exception::get_string(e));
        }
    }
}

// Runs in three stages: checks of the arguments, which write nothing; then, with the account
// database open, the account limit, the directories and the lines of the domain's files; last the
// extras such as the default folder, whose failure is a warning. A new check belongs in the first
// stage, where a refusal leaves nothing behind.
bool add_pop(Args& args, Result& result) {
    if (auto [ok, why] = _quotatest(); !ok) {
        result.raw_error(why);
        return false;
    }
    std::string email = text(args, "email");
    std::string domain = text(args, "domain");
    if (email.find('@') != std::string::npos) {
        auto parts = Validate::EmailOrvane::get_name_and_domain(Orvane::Email::Normalize::EmailOrvane::normalize(email));
        email = parts.name;
        domain = parts.domain;
    } else {
        email = Orvane::Email::Normalize::EmailLocalPart::normalize(email);
    }
    if (domain.empty()) domain = main_domain();
    if (Outside::get().domain_is_temporary_subdomain(domain)) {
        result.error("You cannot create mail accounts on the temporary domain “[_1]”.", {domain});
        return false;
    }
    // Below the mail directory, domains have directories named after them, and former main-domain
    // mailboxes lay there under their bare name. An account named like a domain would therefore
    // share a path with that domain's mail.
    if (domain == main_domain() && [&] { const auto d = account_domains(); return std::find(d.begin(), d.end(), email) != d.end(); }()) {
        result.error("The name “[_1]” is one of your domains.", {email});
        return false;
    }
    const std::string address = email + "@" + domain;
    if (!Validate::EmailOrvane::is_valid(address)) {
        result.error("“[_1]” is not a valid email address.", {address});
        return false;
    }
    const json welcome = args.get("send_welcome_email");
    if (!welcome.is_null() && Value::to_text(welcome) != "1" && Value::to_text(welcome) != "0") {
        result.error("“[_1]” is not a valid value for the welcome message; use 1 or 0.", {Value::to_text(welcome)});
        return false;
    }
    json quota_arg = args.get("quota");
    // Reduces the argument to MiB, with 0 for no limit, and throws for a value it cannot use; the
    // dispatcher turns that into the call's error. The text test further down then allows just
    // digits or "unlimited" in whichever case.
    std::int64_t quota = _massage_quota_value(quota_arg, email, domain, result);
    try {
        Validate::VirtualUsername::validate_for_creation_or_die(address);
    } catch (const std::exception& e) {
        result.error("You cannot create “[_1]”: [_2]", {address, Exception::get_string(e)});
        return false;
    }
    if (Validate::EmailLocalPart::is_reserved(email)) {
        result.error("“[_1]” is a reserved name.", {email});
        return false;
    }
    if (const std::string q = Value::to_text(quota_arg); !q.empty()) {
        std::string lower = q;
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower != "unlimited" && q.find_first_not_of("0123456789") != std::string::npos) {
            result.error("The quota “[_1]” is not valid.", {q});
            return false;
        }
    }
    const std::string password = text(args, "password");
    const std::string given_hash = text(args, "password_hash");
    // The two sides are equal exactly when both are empty or both are given, which are the two
    // refused cases.
    if (password.empty() == given_hash.empty()) {
        result.error("Give either a password or a password hash, not both and not neither.");
        return false;
    }
    // The placeholder asks for an account without a password, so there is no strength to measure.
    // A given hash cannot be measured at all and is tested later for its form alone.
    if (!password.empty() && password != NO_PASSWORD_PLACEHOLDER &&
        !PasswdStrength::Check::check_password_strength(password, STRENGTH_APP)) {
        result.error("The password is too weak: its strength is [_1] and [_2] is required.",
                     {PasswdStrength::Check::get_password_strength(password),
                      PasswdStrength::Check::get_required_strength(STRENGTH_APP)});
        return false;
    }
    if (!require_account_domain(domain, result)) return false;
    {
        // Collects the list names this address could belong to. For "news-admin" they are
        // "news-admin" and "news"; for "owner-news" they are "owner-news" and "news". Creating the
        // account would take mail meant for such a list.
        std::vector<std::string> candidates{email};
        if (auto dash = email.rfind('-'); dash != std::string::npos && dash + 1 < email.size() &&
                                          MAILING_LIST_SUFFIXES.count(email.substr(dash + 1)))
            candidates.push_back(email.substr(0, dash));
        if (email.starts_with("owner-")) candidates.push_back(email.substr(6));
        for (const auto& c : candidates) {
            if (!c.empty() && Mailman::Filesys::does_list_exist(c, domain).value_or(0)) {
                result.error("The address “[_1]” would clash with the mailing list “[_2]”.", {address, c + "@" + domain});
                return false;
            }
        }
    }
    // Path parts: validated names only.
    const std::string path_domain = strip_dotdot(domain);
    // From here `local` is the name used in paths and file lines, while `email` stays as given for
    // the messages. A star is refused, and both parts must be valid as a single file name because
    // each becomes a directory.
    std::string local = email.substr(0, email.find('@'));
    local = Orvane::Email::Normalize::EmailLocalPart::scrub(local);
    if (local.empty() || local.find('*') != std::string::npos || !Validate::FilesystemNodeName::is_valid(local) ||
        !Validate::FilesystemNodeName::is_valid(path_domain)) {
        result.error("“[_1]” is not a valid name for a mail account.", {email});
        return false;
    }
    // Made before the database is opened. The filter and autoresponder directories that delete_pop
    // clears lie below it too.
    Mkdir::ensure_directory_existence_and_mode(Paths::resolve(homedir() + "/" + SETTINGS_DIR), SETTINGS_DIR_MODE);

    // The mail-account database, counted under its lock; closed on every
    // path by its destructor.
    auto db = Orvane::Email::Accounts::get_transaction(true);
    // Counting through the open transaction keeps the number true until the new record is written,
    // so two calls at once cannot both take the last free place.
    const std::int64_t count = Orvane::Email::Count::count_pops({.transaction_obj = db.get()});
    const std::string maxpop = Value::to_text(ovdata().value("MAXPOP", json()));
    {
        std::string lower = maxpop;
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A null or absent MAXPOP, or one containing "unlimited" in either case, sets no limit.
        // Otherwise the count before this account is compared: with "10", nine accounts allow one
        // more and ten do not.
        if (!ovdata().value("MAXPOP", json()).is_null() && lower.find("unlimited") == std::string::npos &&
            count >= Value::to_integer(maxpop)) {
            result.error("You cannot create more than [_1] mail accounts.", {maxpop});
            return false;
        }
    }
    // Stored names are lower case, so "Bob" and "bob" are one account. This has to come before the
    // existence test, which compares exactly, and before `full` is built.
    local = StringFunc::Trim::ws_trim(local);
    for (auto& c : local) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string full = local + "@" + domain;

    std::string hash;
    // A star given as the password or as the hash is stored as it is; no password matches it, so
    // the account exists but cannot log in with one.
    if (password == NO_PASSWORD_PLACEHOLDER || (password.empty() && given_hash == NO_PASSWORD_PLACEHOLDER)) {
        hash = NO_PASSWORD_PLACEHOLDER;
    } else if (!given_hash.empty()) {
        if (!is_storable_hash(given_hash)) {
            result.error("The password hash is not valid.");
            return false;
        }
        hash = given_hash;
    } else {
        // The first pass runs because the hash is still empty; further ones follow only if the
        // result is empty or holds a colon, which would shift the shadow fields. The same test
        // after the loop catches the case where every try failed.
        for (int i = 0; i < MAX_HASH_TRIES && (hash.empty() || hash.find(HASH_FORBIDDEN) != std::string::npos); ++i)
            hash = Auth::Generate::generate_password_hash(password);
        if (hash.empty() || hash.find(HASH_FORBIDDEN) != std::string::npos) {
            result.error("The system could not generate the password hash.");
            return false;
        }
    }

    // Supplies the uid, gid, full-name field and shell of the password line: a mail account shares
    // those of the panel account that owns it.
    auto pw = PwCache::getpwnam(account_user());
    if (!pw) throw Exception::Generic::raw("The account “" + account_user() + "” has no password-database entry.");
    const std::string mail_root = Paths::resolve(homedir() + "/" + MAIL_DIR);
    _add_pop_dirs_and_modes({mail_root, mail_root + "/" + path_domain, mailbox_path(path_domain, local),
                             mail_root + "/" + main_domain()},
                            MAIL_DOMAIN_DIR_MODE);
    _ensure_etc_domain_dir(path_domain);
    if (_pop_exists(local, domain, result)) {
        result.error("The account “[_1]” already exists.", {full});
        return false;
    }
    // Without a limit the quota file is neither opened nor created, and the account simply has no
    // line there.
    auto files = _get_domain_email_dbs_transaction(path_domain, quota <= 0);
    if (!files.error.empty()) {
        result.raw_error(files.error);
        return false;
    }
    // The production path, since this text is stored in the password line and as the target of the
    // legacy link.
    const std::string mailbox = Orvane::Email::Exists::mailbox_dir(homedir(), path_domain, local);
    std::string passwd = files.passwd->get_data();
    std::string shadow = files.shadow->get_data();
    // A last line without a newline would otherwise run into the new one and damage both accounts.
    if (!passwd.empty() && passwd.back() != '\n') passwd += '\n';
    if (!shadow.empty() && shadow.back() != '\n') shadow += '\n';
    passwd += local + ":" + std::string(Orvane::Email::Files::PASSWD_PLACEHOLDER) + ":" + std::to_string(pw->uid) +
              ":" + std::to_string(pw->gid) + ":" + pw->gecos + ":" + mailbox + ":" + pw->shell + "\n";
    // Day number of the last password change, then the empty fields: "bob:HASH:20000::::::" has
    // eight colons and so the nine fields of a shadow line.
    shadow += local + ":" + hash + ":" + std::to_string(today_day_number()) + std::string(SHADOW_TAIL) + "\n";
    const std::int64_t quota_bytes = Orvane::Email::Maildir::get_quota_in_bytes_from_mib(static_cast<double>(quota));
    if (files.quota) {
        std::string q = files.quota->get_data();
        if (!q.empty() && q.back() != '\n') q += '\n';
        q += local + ":" + std::to_string(quota_bytes) + "\n";
        replace_account_file(*files.quota, std::move(q));
    }
    // The password file is written last. It is the file _pop_exists reads, so the account does not
    // show up there before its hash and its quota are in place, and a failed save of either leaves
    // it absent.
    replace_account_file(*files.shadow, std::move(shadow));
    replace_account_file(*files.passwd, std::move(passwd));

    const std::string format = Outside::get().get_mailbox_format_for_user(full);
    for (const auto& sub : Outside::get().get_relative_dirs_to_create(format))
        Mkdir::ensure_directory_existence_and_mode(mailbox_path(path_domain, local) + "/" + sub,
                                                   Outside::get().maildir_perms);
    if (format == "maildir") {
        const std::string link = Paths::resolve(homedir() + "/" + legacy_link_name(full));
        std::error_code ec;
        // symlink_status looks at the name itself, so a link whose target is gone counts as
        // present and is kept. A failed creation is ignored here, as `ec` is not read.
        if (!fs::exists(fs::symlink_status(link, ec))) fs::create_directory_symlink(mailbox, link, ec);
        auto outcome = Orvane::Email::Maildir::set_maildirsize_quota(local, domain, static_cast<double>(quota), true);
        if (outcome && !outcome->status) {
            result.raw_error(outcome->message);
            return false;
        }
    }
    if (domain == main_domain()) {
        if (local != domain && [&] { const auto d = account_domains(); return std::find(d.begin(), d.end(), local) == d.end(); }()) {
            // The fixed place of a former main-domain mailbox of that name;
            // never a live mailbox or one of a maildir's own directories.
            static const std::set<std::string> MAILDIR_PARTS = {"cur", "new", "tmp"};
            // For "bob" this is mail/bob, while the mailbox just made is mail/<main domain>/bob.
            // Old mail left there is removed so that it does not pass to the new account. A link
            // of that name is not a directory to symlink_status and stays.
            const std::string stale = mail_root + "/" + local;
            if (!MAILDIR_PARTS.count(local) && stale != mailbox_path(path_domain, local) &&
                !is_account_domain(local) && fs::is_directory(fs::symlink_status(stale)))
                remove_tree_below(mail_root, stale);
        }
    } else if (Orvane::Email::Count::count_pops_by_domain(domain, {.transaction_obj = db.get()}) == 1) {
        _schedule_dovecot_config_rebuild_and_restart_if_needed(domain, result);
    }
    // The caller can leave the record out with "skip_update_db". Otherwise it goes through the
    // transaction opened above, which still holds the lock under which the accounts were counted.
    if (!Value::is_true(args.get("skip_update_db"))) {
        Orvane::Email::Accounts::Options o;
        o.event = Orvane::Email::Accounts::Event::add;
        o.email = full;
        o.quota = quota_bytes;
        o.transaction_obj = db.get();
        auto answer = Orvane::Email::Accounts::manage_email_accounts_db(o);
        if (!answer.map) {
            result.raw_error(answer.error);
            return false;
        }
    }
    // Ends the lock before the helper calls and the mailbox work, which need not hold up other
    // users of the database.
    close_logged(db);

    _set_permissions_on_email_files(domain, local, result);
    // The account is complete by now, so a missing folder, calendar or address book is worth a
    // warning and does not turn the call into a failure.
    try {
        Outside::get().create_and_subscribe_mailbox(homedir(), full, DEFAULT_FOLDER);
    } catch (const std::exception& e) {
        result.raw_warning(Exception::localize("The system could not create the folder “[_1]”: [_2]",
                                               {DEFAULT_FOLDER, Exception::get_string(e)}));
    }
    try {
        Outside::get().create_dav_defaults(homedir(), full);
    } catch (const std::exception& e) {
        result.raw_warning(Exception::localize("The system could not create the calendar and address book of “[_1]”: [_2]",
                                               {full, Exception::get_string(e)}));
    }
    // The empty second argument sends the message to the new address itself. Null and "0" skip it;
    // other values than "1" were refused at the start.
    if (Value::is_true(welcome)) _dispatch_client_config(full, "", json(), json(), json());
    result.data(full);
    return true;
}

// Checks the account and its domain and removes external login links before it touches a file, so
// a refusal up to there leaves the account whole. After the lines are gone, most clean-up failures
// are added to the result as errors and the remaining steps still run.
bool delete_pop(Args& args, Result& result) {
    const std::string flags = text(args, "flags");
    if (auto [ok, why] = _quotatest(); !ok) {
        result.raw_error(why);
        return false;
    }
    std::string email = Orvane::Email::Normalize::EmailOrvane::normalize(text(args, "email"));
    std::string domain = text(args, "domain");
    if (email.find('@') != std::string::npos) {
        auto parts = Validate::EmailOrvane::get_name_and_domain(Orvane::Email::Normalize::EmailOrvane::scrub(email));
        email = parts.name;
        domain = parts.domain;
    } else {
        email = Orvane::Email::Normalize::EmailLocalPart::scrub(email);
    }
    if (domain.empty()) domain = main_domain();
    // Without a name there is nothing to delete, and the call succeeds without touching anything.
    if (StringFunc::Trim::ws_trim(email).empty()) return true;
    Orvane::Email::Exists::pop_exists_or_die(email, domain);
    domain = strip_dotdot(domain);
    _get_mailconfig(domain, false);  // throws unless the domain is the account's
    const std::string address = email + "@" + domain;
    const bool skip_quota = Value::is_true(args.get("skip_quota"));

    // The helper is called only if the address has links. It runs before the files change, so a
    // failure that is thrown on leaves the account as it was.
    if (auto links = Outside::get().get_authn_links_for_user(homedir(), address); links.is_object() && !links.empty()) {
        try {
            admin_call(Ops::REMOVE_AUTHN_LINKS, {address});
        } catch (const Exception::Error& e) {
            // Links that are already gone are the wanted outcome, so that class of failure is
            // logged; the others go up to the dispatcher.
            if (e.class_name().find(AUTHN_LINK_SOFT_FAILURE) == std::string::npos) throw;
            Debug::log_warn(e.to_string());
        }
    }

    auto files = _get_domain_email_dbs_transaction(domain, skip_quota);
    if (!files.error.empty()) {
        result.raw_error(files.error);
        return false;
    }
    if (files.quota) {
        bool dropped = false;
        std::string kept = without_login(files.quota->get_data(), email, dropped);
        // Without a line of the login there is nothing to write; the file is just closed, which
        // gives up its lock.
        if (dropped) {
            replace_account_file(*files.quota, std::move(kept));
        } else {
            files.quota->close_or_die();
        }
    }
    bool dropped = false;
    // The password line goes before the shadow line, the reverse of add_pop, so the account stops
    // being listed before it loses its hash. `dropped` is not looked at here: both files are
    // rewritten either way.
    replace_account_file(*files.passwd, without_login(files.passwd->get_data(), email, dropped));
    _remove_outgoing_suspension_and_hold(email, domain);
    replace_account_file(*files.shadow, without_login(files.shadow->get_data(), email, dropped));

    const std::string home = Paths::resolve(homedir());
    const std::string mail_root = home + "/" + MAIL_DIR;
    // Keeping spares the mailbox, the legacy link, the filters, autoresponders and spam settings,
    // and further down the database record and list delegations. The lines in the account files go
    // in both cases.
    const bool keep = flags == KEEP_MAILBOX_FLAG;
    if (!keep) {
        // The legacy name is a link to the mailbox; it is removed as a link, and the mailbox
        // itself goes with the next call.
        remove_tree_below(home, home + "/" + legacy_link_name(address));
        remove_tree_below(home, mailbox_path(domain, email));
        for (const auto& extra : {std::string("/.orvane/email_filters/") + address,
                                  std::string("/.orvane/autoresponders/") + address,
                                  std::string("/.spamassassin/") + address})
            remove_tree_below(home, home + extra);
    }
    // The former main-domain place that add_pop clears too. There is no directory test here, so a
    // link of that name goes as well. Names of domains and of maildir parts are spared, since
    // mail/cur or mail/<domain> hold other mail.
    if (domain == main_domain() && email != domain) {
        static const std::set<std::string> MAILDIR_PARTS = {"cur", "new", "tmp"};
        const std::string stale = mail_root + "/" + email;
        if (!MAILDIR_PARTS.count(email) && !is_account_domain(email)) remove_tree_below(mail_root, stale);
    }
    std::error_code ec;
    if (fs::exists(Paths::resolve(Outside::get().dav_dir(homedir(), address)), ec))
        Outside::get().clean_dav_user(homedir(), email, domain);
    if (!keep) {
        Orvane::Email::Accounts::Options o;
        o.event = Orvane::Email::Accounts::Event::remove;
        o.email = address;
        auto answer = Orvane::Email::Accounts::manage_email_accounts_db(o);
        if (!answer.map) result.raw_error(answer.error);
        // Has its own try so that a failure in the delegate store does not stop the steps below.
        // The removal takes effect only with the save, whose refusal comes back as a pair and not
        // as an exception.
        try {
            auto privs = Orvane::Email::PrivsStore::open_writer(domain);
            privs->remove_mailman_delegate_from_all_lists(address);
            if (auto [ok, why] = privs->save(); !ok)
                result.error("The system could not save the list delegates of “[_1]”: [_2]", {domain, why});
        } catch (const std::exception& e) {
            result.raw_error(Exception::get_string(e));
        }
    }
    _set_permissions_on_email_files(domain, email, result);
    try {
        // The hook may be empty, in which case there is no annotation to drop.
        if (const auto& drop = hooks().delete_subaccount_annotation) drop(email, domain);
    } catch (const std::exception& e) {
        result.error("The system could not remove the sub-account data of “[_1]” on “[_2]”.", {email, domain});
    }
    // Clears the incoming suspension of the address, which would otherwise still be on record if
    // the same name were created again.
    Orvane::Email::SuspendedIncoming().set_off({address});
    try {
        admin_call(Ops::REMOVE_WEBMAIL_DATA, {address});
        result.message("The webmail data of “[_1]” is removed.", {address});
    } catch (const std::exception& e) {
        result.error("The system could not remove the webmail data of “[_1]”.", {address});
    }
    return true;
}

}  // namespace Orvane::API::Email
