/*
 * Builds one list of sub-accounts from two kinds of source: the rows in Storage and the logins
 * that the email, FTP and filedav services report. The gatherers group service logins by
 * user@domain, and compute_list joins each group to its row according to the annotations.
 * Creating, editing and deleting change the row first and the services afterwards; creating and
 * editing then answer with a fresh lookup. list_users can keep its answer in a cache file that is
 * judged by the modification times of its sources.
 */
#include "Orvane/UserManager.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>

#include "Orvane/API.hpp"
#include "Orvane/AcctUtils/DomainOwner.hpp"
#include "Orvane/AdminBin/Call.hpp"
#include "Orvane/AdminBin/Serializer.hpp"
#include "Orvane/App.hpp"
#include "Orvane/Config/LoadOvConf.hpp"
#include "Orvane/Config/LoadOvUserFile.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Digest.hpp"
#include "Orvane/Email/Files.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Write.hpp"
#include "Orvane/Filedav.hpp"
#include "Orvane/IP/Remote.hpp"
#include "Orvane/Orvane.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/PwCache/PwFile.hpp"
#include "Orvane/Quota/Test.hpp"
#include "Orvane/UserManager/Hooks.hpp"
#include "Orvane/UserManager/Issue.hpp"
#include "Orvane/UserManager/Services.hpp"
#include "Orvane/Validate/Domain.hpp"
#include "Orvane/Validate/FilesystemNodeName.hpp"
#include "Orvane/Validate/VirtualUsername.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::UserManager {

// Consulted by list_users; lookup_user calls compute_list directly, so create_user and edit_user
// return their own changes whatever this holds.
bool use_cache = false;

namespace {

std::string text(const json& v) { return Value::to_text(v); }

// The account the process runs as: the owner of every sub-account it handles.
std::string owner_name() {
    auto name = PwCache::getusername(::geteuid());
    if (!name || name->empty()) throw Exception::Generic("The account that runs this process is unknown.");
    return *name;
}

std::string owner_home() {
    auto home = PwCache::gethomedir(::geteuid());
    if (!home || home->empty()) throw Exception::Generic("The account has no home directory.");
    return *home;
}

// The account's own name as the package root holds it after initcp, else
// the owner's.
std::string account_name() { return Orvane::user.empty() ? owner_name() : Orvane::user; }

// The main domain: the package root's DNS, else the owner's account data.
std::string main_domain() {
    // The type test comes first because value() throws on JSON that is not an object. An empty DNS
    // counts as absent.
    if (Orvane::OVDATA.is_object() && !text(Orvane::OVDATA.value("DNS", json())).empty()) {
        return text(Orvane::OVDATA["DNS"]);
    }
    try {
        return text(Config::LoadOvUserFile::loadovuserfile(owner_name()).get("DOMAIN"));
    } catch (const std::exception&) {
        return {};
    }
}

// Cuts at the first "@" and ends the domain at a second one: "a@b@c" gives "a" and "b", and "bob"
// gives "bob" with an empty domain.
std::pair<std::string, std::string> split_login(const std::string& login) {
    const auto at = login.find('@');
    if (at == std::string::npos) return {login, ""};
    std::string domain = login.substr(at + 1);
    if (auto second = domain.find('@'); second != std::string::npos) domain.resize(second);
    return {login.substr(0, at), domain};
}

// Keeps the first entry for each combination of the named fields, in the given order. Anything but
// an array gives an empty list, so the gatherer adds nothing.
json dedupe(const json& entries, std::initializer_list<const char*> fields) {
    json out = json::array();
    std::set<std::string> seen;
    if (!entries.is_array()) return out;
    for (const auto& e : entries) {
        std::string key;
        // The field names keep the values apart: email "ab" with domain "c" does not share a key
        // with "a" and "bc".
        for (const char* f : fields) key += std::string(f) + text(e.value(f, json()));
        if (seen.insert(key).second) out.push_back(e);
    }
    return out;
}

// Puts a service login into the same record form as a sub-account. Both rights start at 1;
// gather_ftp_accounts takes them back for special logins.
RecordPtr listing_entry(const std::string& user, const std::string& domain, const std::string& service,
                        json settings, const GatherOptions& options, const std::string& login) {
    settings["enabled"] = 1;
    json attrs = {{"type", "service"},
                  {"username", user},
                  {"domain", domain},
                  {"services", {{service, settings}}},
                  {"can_set_quota", 1},
                  {"can_set_password", 1}};
    if (options.annotation_list) {
        if (const Annotation* a = options.annotation_list->lookup_by(login, service)) {
            attrs["dismissed"] = a->dismissed_merge() ? 1 : 0;
        }
    }
    auto entry = std::make_shared<Record::Lite>(std::move(attrs));
    entry->set_annotation_list(options.annotation_list);
    return entry;
}

// The login column differs between services, so the caller names it. Without by_user the map stays
// empty and nothing is filtered.
json by_user_filter(const GatherOptions& options, const char* column) {
    json args = json::object();
    if (options.by_user) {
        args["api.filter_column"] = column;
        args["api.filter_type"] = "eq";
        args["api.filter_term"] = *options.by_user;
    }
    return args;
}

bool is_number_text(const std::string& s) {
    // Accepts digits and points only, so an empty text, "unlimited" and "-5" fail and raise no
    // quota issue.
    return !s.empty() && s.find_first_not_of("0123456789.") == std::string::npos;
}

void add_ftp_quota_issues(Record& entry, const json& e) {
    const std::string quota_text = text(e.value("_diskquota", json()));
    if (!is_number_text(quota_text)) return;
    const double quota = Value::to_number(std::string_view(quota_text));
    // Without this exit a quota of 0 would meet the test below even with nothing used, and report
    // a full account.
    if (quota <= 0) return;
    const double used = Value::to_number(e.value("_diskused", json()));
    const json base = {{"area", Issue::AREA_QUOTA}, {"service", "ftp"}, {"used", e.value("_diskused", json())},
                       {"limit", e.value("_diskquota", json())}};
    // With a quota of 100, use of 100 is an error, 80 a warning and 79 nothing. The error is
    // tested first because it also meets the warning's limit.
    if (used >= quota) {
        json issue = base;
        issue["type"] = Issue::ERROR;
        issue["message"] = Exception::localize("The account has used all of its quota of [_1].",
                                               {e.value("humandiskquota", json())});
        entry.add_issue(issue);
    } else if (used >= 0.8 * quota) {
        json issue = base;
        issue["type"] = Issue::WARNING;
        issue["message"] = Exception::localize("The account uses [_1] of its quota of [_2].",
                                               {e.value("humandiskused", json()), e.value("humandiskquota", json())});
        entry.add_issue(issue);
    }
}

// Cache ---------------------------------------------------------------

std::string cache_key(const ListArgs& args) {
    // Each argument that changes the answer must be in the key, or two different lists would share
    // one cache file.
    return "flat=" + std::string(args.flat ? "1" : "0") + "&guid=" + args.guid.value_or("");
}

// A cache file older than one of these is dropped by list_users. A new data source for
// compute_list needs an entry here, or its changes stay hidden behind the cache.
std::vector<std::string> cache_sources(const std::string& home) {
    const std::string h = Paths::resolve(home);
    return {h + "/" + std::string(Storage::DB_DIR) + "/" + std::string(Storage::DB_NAME),
            Filedav::password_file(home),
            h + "/" + std::string(Email::Files::CONFIG_DIR),
            h + "/.ftpaccounts.json",
            Paths::resolve("/var/orvane/users/" + owner_name())};
}

// Nothing when stat fails: a source that cannot be examined does not make the cache stale, and
// without a cache file the list is computed.
std::optional<std::time_t> mtime_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return st.st_mtime;
}

std::vector<RecordPtr> compute_list(const ListArgs& args);

}  // namespace

// Gathering ----------------------------------------------------------------

void gather_email_accounts(Groups& groups, const GatherOptions& options) {
    json args = by_user_filter(options, "email");
    args["no_disk"] = 1;
    args["no_human_readable_keys"] = 1;
    args["no_suspend_check"] = 1;
    Result r = API::execute("Email", "list_pops_with_disk", args);
    for (const auto& e : dedupe(r.data(), {"email", "domain"})) {
        const std::string email = text(e.value("email", json()));
        auto [user, domain] = split_login(email);
        if (domain.empty()) continue;
        const double bytes = Value::to_number(e.value("_diskquota", json()));
        // Turns bytes into whole units of 1024 * 1024 and drops the fraction: 262144000 becomes
        // 250, and 1572864 becomes 1.
        json settings = {{"quota", static_cast<long long>(std::trunc(bytes / 1024 / 1024))}};
        groups[user + "@" + domain].push_back(listing_entry(user, domain, "email", settings, options, email));
    }
}

void gather_ftp_accounts(Groups& groups, const GatherOptions& options) {
    json args = by_user_filter(options, "user");
    const bool with_disk = text(Config::LoadOvConf::loadovconf_not_copy().value("ftpserver", json())) == "pure-ftpd";
    Result r = API::execute(Services::FTP_MODULE, with_disk ? "list_ftp_with_disk" : "list_ftp", args);
    const std::string dns = main_domain();
    for (auto e : dedupe(r.data(), {"user"})) {
        const std::string login = text(e.value("user", json()));
        auto [user, domain] = split_login(login);
        const std::string type = text(e.value("type", json()));
        const bool special = type == "main" || type == "logaccess";
        // A plain login without a domain gets the main one. A special login keeps its empty domain
        // and passes the next test only when its name ends in "_logs"; its group key then ends in
        // a bare "@".
        if (domain.empty() && !special) domain = dns;
        if (domain.empty() && !user.ends_with("_logs")) continue;
        if (!with_disk) {
            // Takes the first non-empty value of homedir, dir and "public_html". When get_reldir
            // fails, that value is used as it stands.
            json dir = e.value("homedir", json());
            if (text(dir).empty()) dir = e.value("dir", json());
            if (text(dir).empty()) dir = "public_html";
            Result rel = API::execute(Services::FTP_MODULE, "get_reldir", {{"homedir", dir}});
            e["reldir"] = rel.status() ? rel.data() : dir;
        }
        json settings = {{"quota", e.value("_diskquota", json())}, {"homedir", e.value("reldir", json())}};
        auto entry = listing_entry(user, domain, "ftp", settings, options, login);
        // listing_entry granted both rights, so they are withdrawn here. The special mark also
        // makes compute_list keep the group's unlinked entries separate.
        if (special) {
            entry->set("special", 1);
            entry->set("can_set_quota", 0);
            entry->set("can_set_password", 0);
        }
        add_ftp_quota_issues(*entry, e);
        groups[user + "@" + domain].push_back(entry);
    }
}

void gather_filedav_accounts(Groups& groups, const GatherOptions& options) {
    json listing = Filedav::api2_listfiledavs();
    for (const auto& e : dedupe(listing, {"user", "domain"})) {
        const std::string login = text(e.value("login", json()));
        // The listing call takes no filter, so by_user is applied here; the other two gatherers
        // pass it along.
        if (options.by_user && login != *options.by_user) continue;
        auto [user, domain] = split_login(login);
        if (domain.empty()) continue;
        json settings = {{"homedir", e.value("reldir", json())},
                         {"enabledigest", e.value("hasdigest", json())},
                         {"private", e.value("private", json())},
                         {"perms", e.value("perms", json())}};
        groups[user + "@" + domain].push_back(listing_entry(user, domain, "filedav", settings, options, login));
    }
}

namespace {

std::shared_ptr<const AnnotationList> annotations_for(const std::optional<std::string>& full) {
    return std::make_shared<const AnnotationList>(Storage::list_annotations(full));
}

// Entries of one address stand in the order email, FTP, filedav. A mailbox and an FTP login with
// the same name form one group of two.
Groups gather_all(const GatherOptions& options) {
    Groups groups;
    gather_email_accounts(groups, options);
    gather_ftp_accounts(groups, options);
    gather_filedav_accounts(groups, options);
    return groups;
}

// A lookup that throws counts as no annotation, so one bad entry joins the unlinked ones and does
// not stop the whole list.
const Annotation* annotation_of(const Record& entry) {
    try {
        return entry.annotation();
    } catch (const std::exception&) {
        return nullptr;
    }
}

json serialised(const std::vector<RecordPtr>& entries) {
    json out = json::array();
    for (const auto& e : entries) out.push_back(e->as_hashref());
    return out;
}

// Loads the rows, sorts each service group by its annotations, then appends the rows and the
// account's own record. flat lists unlinked service entries singly instead of nesting them as
// merge_candidates.
std::vector<RecordPtr> compute_list(const ListArgs& args) {
    Storage::ListOptions opts;
    opts.guid = args.guid;
    opts.lite = true;
    std::map<std::string, RecordPtr> subs;
    std::vector<RecordPtr> sub_order;
    for (auto& r : Storage::list_users(opts)) {
        if (text(r->get("type")) != "sub") {
            throw Exception::Generic("The sub-account store holds a record of the unexpected type “[_1]”.",
                                     {r->get("type")});
        }
        r->set("can_set_password", 1);
        // The map and sub_order point to the same records, so what the loop below absorbs or
        // attaches also shows in the rows appended at the end.
        subs[r->full_username().value_or("")] = r;
        sub_order.push_back(r);
    }

    GatherOptions gather;
    gather.annotation_list = annotations_for(std::nullopt);
    Groups groups = gather_all(gather);

    std::vector<RecordPtr> result;
    for (auto& [full, entries] : groups) {
        std::vector<RecordPtr> merged, unlinked;
        const bool sub_exists = subs.contains(full);
        const bool siblings = entries.size() > 1;
        for (auto& e : entries) {
            const Annotation* a = annotation_of(*e);
            // Dismissal is tested first, so an entry marked both dismissed and merged is listed by
            // itself and not absorbed.
            if (a && a->dismissed_merge()) {
                e->set("sub_account_exists", sub_exists ? 1 : 0);
                e->set("has_siblings", siblings ? 1 : 0);
                result.push_back(e);
            } else if (a && a->merged()) {
                merged.push_back(e);
            } else {
                unlinked.push_back(e);
            }
        }
        for (auto& e : merged) {
            // Uses find, because subs[full] would insert a null record for a name without a row.
            if (auto it = subs.find(full); it != subs.end()) it->second->absorb_service_account_attributes(*e);
        }
        if (unlinked.empty()) continue;
        const bool any_special = std::any_of(unlinked.begin(), unlinked.end(),
                                             [](const RecordPtr& e) { return Value::is_true(e->get("special")); });
        // When flat is off, one unlinked login without a row is listed as it is, and two become a
        // hypothetical record. With a row, even one becomes a candidate. A special login keeps all
        // unlinked entries of its group single, whatever their number.
        if (args.flat || (unlinked.size() == 1 && !sub_exists) || any_special) {
            for (auto& e : unlinked) {
                e->set("sub_account_exists", sub_exists ? 1 : 0);
                e->set("has_siblings", siblings ? 1 : 0);
                result.push_back(e);
            }
        } else if (sub_exists) {
            for (auto& e : unlinked) {
                e->set("parent_type", "sub");
                e->set("sub_account_exists", 1);
            }
            // Serialising copies the entries, so their parent_type and sub_account_exists must be
            // set before it.
            subs[full]->set("merge_candidates", serialised(unlinked));
        } else {
            for (auto& e : unlinked) {
                e->set("parent_type", "hypothetical");
                e->set("has_siblings", siblings ? 1 : 0);
                e->set("sub_account_exists", 0);
            }
            result.push_back(std::make_shared<Record::Lite>(json{{"type", "hypothetical"},
                                                                 {"username", unlinked.front()->get("username")},
                                                                 {"domain", unlinked.front()->get("domain")},
                                                                 {"merge_candidates", serialised(unlinked)}}));
        }
    }
    for (auto& s : sub_order) result.push_back(s);
    // The account itself has no row in the store; its record is made here with all three services
    // enabled.
    result.push_back(std::make_shared<Record::Lite>(
        json{{"type", "orvane"},
             {"username", account_name()},
             {"services", {{"email", {{"enabled", 1}}}, {"ftp", {{"enabled", 1}}}, {"filedav", {{"enabled", 1}}}}},
             {"special", 1}}));
    if (args.guid) {
        // The store was already asked with the guid, but the service entries and the account's own
        // record were gathered without it and are narrowed here.
        std::erase_if(result, [&](const RecordPtr& r) { return r->guid() != *args.guid; });
    }
    return result;
}

}  // namespace

std::vector<RecordPtr> list_user_records(const ListArgs& args) { return compute_list(args); }

json list_users(const ListArgs& args) {
    // Taken before any source is read, because the cache file is dated from it.
    const std::time_t started = std::time(nullptr);
    std::string cache_file;
    if (use_cache) {
        const std::string home = owner_home();
        const std::string store_dir = Paths::resolve(home) + "/" + std::string(Storage::DB_DIR);
        const std::string dir = Paths::resolve(home) + "/" + std::string(CACHE_DIR);
        ::mkdir(store_dir.c_str(), 0700);
        ::mkdir(dir.c_str(), 0700);
        // The digest gives a name of fixed length and keeps characters of the guid, such as a
        // slash, out of the path.
        cache_file = dir + "/" + Digest::sha256_hex(cache_key(args));
        if (auto cached_at = mtime_of(cache_file)) {
            bool stale = false;
            for (const auto& src : cache_sources(home)) {
                if (auto t = mtime_of(src); t && *t > *cached_at) stale = true;
            }
            if (stale) {
                ::unlink(cache_file.c_str());
            } else {
                try {
                    json cached = AdminBin::Serializer::LoadFile(cache_file);
                    if (cached.is_array()) return cached;
                    // Thrown to reach the handler below, so a readable file of the wrong shape is
                    // removed and rebuilt like an unreadable one.
                    throw Exception::Generic("The list cache holds no list.");
                } catch (const std::exception& e) {
                    Debug::log_warn("The list cache file “" + cache_file + "” could not be read and is removed.");
                    ::unlink(cache_file.c_str());
                }
            }
        }
    }
    json out = serialised(compute_list(args));
    if (use_cache) {
        FileUtils::Write::overwrite(cache_file, AdminBin::Serializer::Dump(out), 0600);
        // Dates the file one second before the work began. With a start at 1000 it says 999, so a
        // source changed during second 1000 counts as newer, even if the change came after it was
        // read.
        struct utimbuf times {started - 1, started - 1};
        ::utime(cache_file.c_str(), &times);
    }
    return out;
}

std::pair<json, json> gather_merge_candidates_for(std::string_view full_username) {
    GatherOptions gather;
    gather.by_user = std::string(full_username);
    gather.annotation_list = annotations_for(std::string(full_username));
    json candidates = json::array(), dismissed = json::array();
    for (auto& [full, entries] : gather_all(gather)) {
        for (auto& e : entries) {
            const Annotation* a = annotation_of(*e);
            // Merged entries already belong to the sub-account and go into neither list. One that
            // is also dismissed passes on to the dismissed list.
            if (a && a->merged() && !a->dismissed_merge()) continue;
            (a && a->dismissed_merge() ? dismissed : candidates).push_back(e->as_hashref());
        }
    }
    return {candidates, dismissed};
}

// Shows what the services hold for a name, without a look at the rows: null for no entry, the
// entry itself for one, a hypothetical record for several.
json _gather_service_accounts_for_user(std::string_view username, std::string_view domain) {
    const std::string full = std::string(username) + "@" + std::string(domain);
    GatherOptions gather;
    gather.by_user = full;
    gather.annotation_list = annotations_for(full);
    std::vector<RecordPtr> entries;
    for (auto& [name, list] : gather_all(gather)) {
        if (name != full) continue;
        for (auto& e : list) {
            const Annotation* a = annotation_of(*e);
            // Merged entries stay in, unlike in gather_merge_candidates_for: delete_user calls
            // this after removing the row they were merged into.
            if (!(a && a->dismissed_merge())) entries.push_back(e);
        }
    }
    if (entries.empty()) return nullptr;
    if (entries.size() == 1) return entries.front()->as_hashref();
    Record::Lite hypothetical(json{{"type", "hypothetical"},
                                   {"username", std::string(username)},
                                   {"domain", std::string(domain)},
                                   {"merge_candidates", serialised(entries)}});
    return hypothetical.as_hashref();
}

RecordPtr lookup_user(std::string_view guid) {
    if (guid.empty()) throw Exception::Generic("Give the sub-account’s identifier.");
    // Goes through compute_list rather than the store alone, so the record comes back with its
    // merged services and candidates.
    auto list = compute_list({.flat = false, .guid = std::string(guid)});
    if (list.empty()) throw Exception::Generic("No sub-account has the identifier “[_1]”.", {std::string(guid)});
    if (list.size() > 1) throw Exception::Generic("More than one account has the identifier “[_1]”.", {std::string(guid)});
    return list.front();
}

namespace {

// " Bob\t" becomes "bob", and a text of blanks only becomes empty. The cast matters because
// tolower is undefined for a negative char.
std::string translated(std::string s) {
    // Names are stored in lower case and without surrounding blanks.
    const auto b = s.find_first_not_of(" \t\r\n");
    const auto e = s.find_last_not_of(" \t\r\n");
    s = b == std::string::npos ? "" : s.substr(b, e - b + 1);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void require_field(const json& attrs, const char* field) {
    if (text(attrs.value(field, json())).empty()) {
        throw Exception::MissingParameter("Provide the “[_1]” of the sub-account.", {field}, {{"name", field}});
    }
}

}  // namespace

// Runs the checks, stores the row, sets up the services and then sends the invitation. The name is
// normalised before it is validated, so the checked name is also the stored one.
RecordPtr create_user(json attrs) {
    if (!attrs.is_object()) throw Exception::InvalidParameter("A sub-account is made from a map of attributes.");
    const bool send_invite = Value::is_true(attrs.value("send_invite", json()));
    // An instruction to this call, not an attribute; left in, it would be copied into the record.
    attrs.erase("send_invite");
    json invite = json::object();
    if (send_invite) {
        if (text(attrs.value("password", json())).empty() && text(attrs.value("password_hash", json())).empty()) {
            // Must come before the password check below, which would refuse an invited account
            // that was given no password.
            attrs["password"] = Hooks::get().random_text(20);
        }
        if (!Value::is_true(Config::LoadOvConf::loadovconf_not_copy().value("invite_sub", json()))) {
            throw Exception::Generic("Invitations to sub-accounts are not enabled on this server.");
        }
        invite = {{"has_invite", 1}, {"invite_expiration", static_cast<long long>(std::time(nullptr)) + MAX_SESSION_AGE()}};
    }
    require_field(attrs, "username");
    require_field(attrs, "domain");
    // A given password_hash takes the place of the plain password.
    if (text(attrs.value("password_hash", json())).empty()) require_field(attrs, "password");

    const std::string user = translated(text(attrs["username"]));
    const std::string domain = translated(text(attrs["domain"]));
    attrs["username"] = user;
    attrs["domain"] = domain;
    Validate::VirtualUsername::validate_for_creation_or_die(user + "@" + domain);

    const std::string owner = owner_name();
    if (attrs.contains("team_owner") && !text(attrs["team_owner"]).empty() && text(attrs["team_owner"]) != owner) {
        throw Exception::Generic("A sub-account can only be created for the account “[_1]”.", {owner});
    }
    if (!AcctUtils::DomainOwner::is_domain_owned_by(domain, owner)) {
        throw Exception::Generic("The domain “[_1]” does not belong to your account.", {domain});
    }
    // Tested before the first write, so a failure leaves no row behind.
    Quota::Test::quotatest_or_die(Paths::resolve(owner_home()));

    // The order decides which value wins: the caller can override synced_password, but type,
    // can_set_password and the invite fields are written later and replace the caller's values.
    json full = {{"synced_password", 1}};
    for (auto it = attrs.begin(); it != attrs.end(); ++it) full[it.key()] = it.value();
    full["type"] = "sub";
    full["can_set_password"] = 1;
    for (auto it = invite.begin(); it != invite.end(); ++it) full[it.key()] = it.value();
    const std::string plain = text(full.value("password", json()));
    full.erase("password");
    Record record(full);
    if (!plain.empty()) record.set("password", plain);
    Storage::store(record);

    try {
        Services::setup_services_for(record);
    } catch (const std::exception& e) {
        try {
            // Takes back the row stored above. If that fails too, it is only logged, so the caller
            // still learns of the service error.
            Storage::delete_user(record.guid());
        } catch (const std::exception& cleanup) {
            Debug::log_warn("The new sub-account’s row could not be removed: " + Exception::get_string(cleanup));
        }
        throw Exception::Generic("The services of the sub-account “[_1]@[_2]” could not be set up: [_3]",
                                 {user, domain, Exception::get_string_no_id(e)});
    }

    // The row and the services are in place by now and stay when the invitation fails, although
    // the call throws.
    if (send_invite) {
        const std::string full_name = user + "@" + domain;
        try {
            const json token = AdminBin::Call::call("Orvane", std::string(INVITE_HELPER_MODULE),
                                                    std::string(INVITE_CREATE_FUNCTION), {full_name});
            AdminBin::Call::call("Orvane", std::string(INVITE_HELPER_MODULE), std::string(INVITE_NOTICE_FUNCTION),
                                 {json{{"to", full_name},
                                       {"user", full_name},
                                       {"cookie", token},
                                       {"domain", domain},
                                       {"app", App::appname},
                                       {"origin_ip", IP::Remote::get_current_remote_ip()}}});
        } catch (const std::exception& e) {
            throw Exception::Generic("The invitation for “[_1]@[_2]” could not be sent: [_3]",
                                     {user, domain, Exception::get_string_no_id(e)});
        }
    }
    return lookup_user(record.guid());
}

// Finds the row by the names as given, without the trimming and lower-casing of create_user. The
// old record is kept beside the changed one, because the services are adjusted from the two
// together.
RecordPtr edit_user(json attrs) {
    if (!attrs.is_object()) throw Exception::InvalidParameter("The changes of a sub-account must be a map.");
    const std::string user = text(attrs.value("username", json()));
    const std::string domain = text(attrs.value("domain", json()));
    auto found = Storage::lookup_user({{"username", user}, {"domain", domain}});
    if (!found) throw Exception::Generic("The sub-account “[_1]@[_2]” does not exist.", {user, domain});

    Record old_record = found->upgrade_obj();
    const std::string new_password = text(attrs.value("password", json()));
    // Kept out of the overlay; a new password goes through password() instead.
    attrs.erase("password");
    Record record = old_record.overlay(attrs);

    if (!new_password.empty()) {
        record.password(new_password);
        record.set("synced_password", 1);
        if (record.has_expired_invite()) record.set("has_invite", 0);
    } else {
        // Without a new password, synced_password follows from the enabled services. With none
        // there is nothing to differ, with one its password decides, and with two or more the
        // overlaid value stays.
        std::vector<std::string> enabled;
        for (auto s : Record::SERVICES) {
            if (record.has_service(s)) enabled.emplace_back(s);
        }
        if (enabled.empty()) {
            record.set("synced_password", 1);
        } else if (enabled.size() == 1) {
            const std::string& s = enabled.front();
            if (!old_record.has_service(s)) {
                record.set("synced_password", 1);
            } else {
                try {
                    // Equal hashes show that the service and the sub-account share a password.
                    // Unequal ones leave the mark as it was.
                    if (lookup_service_password_hash(user, domain, s) == text(record.get("password_hash"))) {
                        record.set("synced_password", 1);
                    }
                } catch (const std::exception& e) {
                    Debug::log_info("No stored password hash to compare: " + Exception::get_string(e));
                }
            }
        }
    }

    // Saved before the services change. If adjusting them fails, the record is saved again with
    // synced_password at 0, and the other changes stay stored.
    Storage::amend(record);
    try {
        Services::adjust_services_for(old_record, record);
    } catch (...) {
        // The services no longer share one password.
        record.set("synced_password", 0);
        // A failure here is only logged, so the bare throw below still passes on the service
        // error.
        try {
            Storage::amend(record);
        } catch (const std::exception& e) {
            Debug::log_warn("The sub-account’s password state could not be saved: " + Exception::get_string(e));
        }
        throw;
    }
    return lookup_user(record.guid());
}

json delete_user(std::string_view username, std::string_view domain) {
    auto found = Storage::lookup_user({{"username", std::string(username)}, {"domain", std::string(domain)}});
    if (!found) {
        throw Exception::Generic("The sub-account “[_1]@[_2]” does not exist.",
                                 {std::string(username), std::string(domain)});
    }
    // The row goes first; found still holds the record that the service deletion needs. A service
    // that cannot be deleted is logged and does not stop the call.
    Storage::delete_user(found->guid());
    if (!Services::delete_services_for(*found)) {
        Debug::log_warn("Some services of the sub-account “" + found->full_username().value_or("") +
                        "” could not be deleted.");
    }
    return _gather_service_accounts_for_user(username, domain);
}

// FTP is asked through a helper call, while the other two are read from password files under the
// owner's home. The result is a non-empty hash or an exception.
std::string lookup_service_password_hash(std::string_view username, std::string_view domain,
                                         std::string_view service) {
    if (service != "ftp" && service != "email" && service != "filedav") {
        throw Exception::InvalidParameter("“[_1]” is not a service of a sub-account.", {std::string(service)});
    }
    std::string hash;
    if (service == "ftp") {
        hash = text(AdminBin::Call::call("Orvane", std::string(FTP_HASH_HELPER_MODULE),
                                         std::string(FTP_HASH_HELPER_FUNCTION),
                                         {std::string(username), std::string(domain)}));
    } else {
        // The domain goes into the path of the email shadow file, so a value such as "../x" has to
        // be refused first.
        if (!Validate::Domain::is_valid_orvane_domain(domain) ||
            !Validate::FilesystemNodeName::is_valid(domain)) {
            throw Exception::InvalidParameter("“[_1]” is not a valid domain.", {std::string(domain)});
        }
        const std::string home = owner_home();
        if (service == "email") {
            hash = PwCache::PwFile::get_keyvalue_from_pwfile(Email::Files::shadow_file_under(home, domain), 1, username)
                       .value_or("");
        } else {
            // The password file is shared by all domains, so its key is the full user@domain; the
            // email file is chosen by domain and keyed by the user name alone.
            const std::string full = std::string(username) + "@" + std::string(domain);
            hash = PwCache::PwFile::get_keyvalue_from_pwfile(Filedav::password_file(home), 1, full).value_or("");
        }
    }
    // An absent entry and an empty hash end alike. edit_user catches this exception and so does
    // not compare an empty text with its own hash.
    if (hash.empty()) {
        throw Exception::Generic("The “[_1]” service holds no password for “[_2]@[_3]”.",
                                 {std::string(service), std::string(username), std::string(domain)});
    }
    return hash;
}

}  // namespace Orvane::UserManager
