#include "Orvane/UserManager/Storage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "Orvane/Debug.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/SQLite/Savepoint.hpp"
#include "Orvane/Umask.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::UserManager::Storage {

namespace {

const std::vector<std::string>& user_columns() {
    static const std::vector<std::string> cols = [] {
        std::vector<std::string> c;
        for (auto n : Record::INTRINSIC_BOOLEANS) c.emplace_back(n);
        for (auto n : Record::INTRINSIC_OTHERS) c.emplace_back(n);
        std::sort(c.begin(), c.end());
        return c;
    }();
    return cols;
}

std::string column_kind(const std::string& col) {
    if (col == "has_invite" || col == "synced_password" || col == "invite_expiration" || col == "merged" ||
        col == "dismissed_merge") {
        return "integer";
    }
    return "text";
}

std::string create_table(std::string_view table, std::vector<std::string> cols) {
    std::sort(cols.begin(), cols.end());
    std::string sql = "CREATE TABLE IF NOT EXISTS " + std::string(table) + " (";
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (i) sql += ", ";
        sql += cols[i] + " " + column_kind(cols[i]);
    }
    return sql + ")";
}

// A write transaction that takes the database's write lock at once; rolled
// back unless committed.
class WriteTransaction {
public:
    explicit WriteTransaction(std::shared_ptr<DBI> dbh) : dbh_(std::move(dbh)) { dbh_->exec("BEGIN IMMEDIATE"); }
    ~WriteTransaction() {
        if (open_) {
            try {
                dbh_->exec("ROLLBACK");
            } catch (...) {
            }
        }
    }
    void commit() {
        dbh_->exec("COMMIT");
        open_ = false;
    }

private:
    std::shared_ptr<DBI> dbh_;
    bool open_ = true;
};

std::string home_or_die() {
    if (::geteuid() == 0) {
        throw Exception::Generic("The sub-account store cannot be opened by the superuser.");
    }
    auto home = PwCache::gethomedir(::geteuid());
    if (!home || home->empty()) throw Exception::Generic("The account has no home directory.");
    return Paths::resolve(*home);
}

bool db_exists() {
    struct stat st {};
    return ::stat(db_path().c_str(), &st) == 0;
}

void make_schema(const std::shared_ptr<DBI>& dbh) {
    if (Versions::recorded_version(dbh)) return;
    WriteTransaction tx(dbh);
    if (!Versions::recorded_version(dbh)) {
        for (const auto& sql : Versions::versions().at(Versions::latest_version())) dbh->exec(sql);
        Versions::create_meta_table_if_needed(dbh, true);
    }
    tx.commit();
}

std::string text(const json& v) { return Value::to_text(v); }

}  // namespace

std::string db_path() {
    return home_or_die() + "/" + std::string(DB_DIR) + "/" + std::string(DB_NAME);
}

std::shared_ptr<DBI> dbh() {
    const std::string home = home_or_die();
    const std::string dir = home + "/" + std::string(DB_DIR);
    const std::string file = dir + "/" + std::string(DB_NAME);
    {
        Umask mask(077);
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            throw Exception::IO::DirectoryCreateError({{"path", dir}, {"error", errno}});
        }
        const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) throw Exception::IO::FileOpenError({{"path", file}, {"error", errno}});
        ::close(fd);
    }
    auto handle = DBI::connect("dbi:SQLite:dbname=" + file, "", "");
    make_schema(handle);
    return handle;
}

Record& store(Record& record) {
    auto handle = dbh();
    WriteTransaction tx(handle);
    SQLite::Savepoint sp(handle);
    const auto rows = handle->selectall_maps("SELECT guid FROM users WHERE type = ? AND username = ? AND domain = ?",
                                             {record.get("type"), record.get("username"), record.get("domain")});
    if (!rows.empty()) {
        ListOptions opts;
        opts.guid = text(rows.front()["guid"]);
        opts.dbh = handle;
        auto existing = list_users(opts);
        sp.release();
        AlreadyExists e("A “[_1]” account named “[_2]” already exists on the domain “[_3]”.",
                        {record.get("type"), record.get("username"), record.get("domain")},
                        {{"type", record.get("type")},
                         {"username", record.get("username")},
                         {"domain", record.get("domain")},
                         {"existing", existing.empty() ? json() : existing.front()->as_hashref()}});
        throw e;
    }
    if (auto pw = record.password()) record.password(*pw);
    auto [sql, binds] = record.as_insert();
    handle->do_(sql, binds);
    sp.release();
    tx.commit();
    return record;
}

Annotation store(Annotation annotation) {
    auto handle = dbh();
    WriteTransaction tx(handle);
    SQLite::Savepoint sp(handle);
    const auto rows =
        handle->selectall_maps("SELECT service FROM annotations WHERE service = ? AND username = ? AND domain = ?",
                               {annotation.service(), annotation.username(), annotation.domain()});
    auto [sql, binds] = rows.empty() ? annotation.as_insert() : annotation.as_update();
    handle->do_(sql, binds);
    sp.release();
    tx.commit();
    return annotation;
}

int amend(Record& record) {
    auto [sql, binds] = record.as_update();
    return dbh()->do_(sql, binds);
}

void delete_user(std::string_view guid) { dbh()->do_("DELETE FROM users WHERE guid = ?", {std::string(guid)}); }

std::vector<RecordPtr> list_users(const ListOptions& options) {
    if (!options.dbh && !db_exists()) return {};
    auto handle = options.dbh ? options.dbh : dbh();
    std::vector<json> rows, annotations;
    if (options.guid) {
        rows = handle->selectall_maps("SELECT * FROM users WHERE guid = ?", {*options.guid});
        annotations = handle->selectall_maps("SELECT * FROM annotations WHERE owner_guid = ?", {*options.guid});
    } else if (options.full_username) {
        const std::string& full = *options.full_username;
        const auto at = full.find('@');
        std::string user = full.substr(0, at);
        std::string domain = at == std::string::npos ? "" : full.substr(at + 1);
        if (auto second = domain.find('@'); second != std::string::npos) domain.resize(second);
        for (char& c : user) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        rows = handle->selectall_maps("SELECT * FROM users WHERE username = ? AND domain = ?", {user, domain});
        annotations = handle->selectall_maps("SELECT * FROM annotations");
    } else {
        rows = handle->selectall_maps("SELECT * FROM users");
        annotations = handle->selectall_maps("SELECT * FROM annotations");
    }

    std::map<std::string, std::set<std::string>> merged_services;
    for (const auto& a : annotations) {
        if (Value::is_true(a.value("merged", json()))) {
            merged_services[text(a.value("owner_guid", json()))].insert(text(a.value("service", json())));
        }
    }

    std::vector<RecordPtr> out;
    for (auto& row : rows) {
        json services = json::object();
        for (const auto& s : merged_services[text(row.value("guid", json()))]) services[s] = {{"enabled", 1}};
        row["services"] = services;
        try {
            if (options.lite) {
                out.push_back(std::make_shared<Record::Lite>(row));
            } else {
                out.push_back(std::make_shared<Record>(row));
            }
        } catch (const std::exception& e) {
            Debug::log_warn("A stored sub-account could not be read and is left out: " +
                            Exception::get_string(e));
        }
    }
    return out;
}

RecordPtr lookup_user(const json& args) {
    if (!args.is_object() || args.empty()) {
        throw Exception::MissingParameter("Give the sub-account to look up.", {}, {{"name", "guid"}});
    }
    for (auto it = args.begin(); it != args.end(); ++it) {
        const auto& cols = user_columns();
        if (std::find(cols.begin(), cols.end(), it.key()) == cols.end()) {
            throw Exception::InvalidParameter("“[_1]” is not a field of a sub-account.", {it.key()});
        }
    }
    if (!db_exists()) return nullptr;
    auto handle = dbh();
    ListOptions opts;
    opts.dbh = handle;
    if (args.contains("guid")) {
        opts.guid = text(args["guid"]);
    } else if (args.contains("username") && args.contains("domain")) {
        opts.full_username = text(args["username"]) + "@" + text(args["domain"]);
    }
    std::vector<RecordPtr> matches;
    for (auto& r : list_users(opts)) {
        bool all = true;
        for (auto it = args.begin(); it != args.end() && all; ++it) {
            const json& mine = r->get(it.key());
            all = Value::is_true(mine) == Value::is_true(it.value()) && text(mine) == text(it.value());
        }
        if (all) matches.push_back(r);
    }
    if (matches.empty()) return nullptr;
    if (matches.size() > 1) {
        throw Exception::Generic("More than one sub-account matches the lookup.");
    }
    RecordPtr found = matches.front();
    for (const auto& row :
         handle->selectall_maps("SELECT service FROM annotations WHERE owner_guid = ?", {found->guid()})) {
        const std::string service = text(row.value("service", json()));
        if (std::find(Record::SERVICES.begin(), Record::SERVICES.end(), service) != Record::SERVICES.end()) {
            found->has_service(service, true);
        }
    }
    return found;
}

AnnotationList list_annotations(const std::optional<std::string>& full_username) {
    if (!db_exists()) return AnnotationList{};
    auto handle = dbh();
    std::vector<json> rows;
    if (full_username) {
        const auto at = full_username->find('@');
        const std::string user = full_username->substr(0, at);
        const std::string domain = at == std::string::npos ? "" : full_username->substr(at + 1);
        rows = handle->selectall_maps("SELECT * FROM annotations WHERE username = ? AND domain = ?", {user, domain});
    } else {
        rows = handle->selectall_maps("SELECT * FROM annotations");
    }
    std::vector<Annotation> list;
    for (auto& r : rows) list.emplace_back(std::move(r));
    return AnnotationList(std::move(list));
}

void delete_annotation(const Record& record, std::string_view service) {
    if (!db_exists()) return;
    dbh()->do_("DELETE FROM annotations WHERE username = ? AND domain = ? AND service = ?",
               {record.get("username"), record.get("domain"), std::string(service)});
}

void change_domain(std::string_view old_domain, std::string_view new_domain) {
    auto handle = dbh();
    WriteTransaction tx(handle);
    handle->do_("UPDATE users SET domain = ? WHERE domain = ?", {std::string(new_domain), std::string(old_domain)});
    handle->do_("UPDATE annotations SET domain = ? WHERE domain = ?",
                {std::string(new_domain), std::string(old_domain)});
    tx.commit();
}

}  // namespace Orvane::UserManager::Storage

namespace Orvane::UserManager::Storage::Versions {

const std::map<std::string, std::vector<std::string>>& versions() {
    static const std::map<std::string, std::vector<std::string>> v = {
        {"1",
         {create_table(Record::TABLE, user_columns()),
          create_table(Annotation::TABLE, {"dismissed_merge", "domain", "merged", "owner_guid", "service", "username"}),
          "CREATE INDEX IF NOT EXISTS annotations_owner_guid ON annotations (owner_guid)"}},
    };
    return v;
}

std::string latest_version() { return versions().rbegin()->first; }

void create_meta_table_if_needed(const std::shared_ptr<DBI>& dbh, bool initialize) {
    if (!dbh) throw Exception::MissingParameter(Exception::Fields{{"name", "dbh"}});
    dbh->exec("CREATE TABLE IF NOT EXISTS meta (key text PRIMARY KEY, value text)");
    if (initialize) {
        dbh->do_("INSERT OR REPLACE INTO meta (key, value) VALUES ('schema_version', ?)", {latest_version()});
    }
}

std::optional<std::string> recorded_version(const std::shared_ptr<DBI>& dbh) {
    if (dbh->selectall_maps("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'meta'").empty()) {
        return std::nullopt;
    }
    auto rows = dbh->selectall_maps("SELECT value FROM meta WHERE key = 'schema_version'");
    if (rows.empty() || rows.front()["value"].is_null()) return std::nullopt;
    return Value::to_text(rows.front()["value"]);
}

}  // namespace Orvane::UserManager::Storage::Versions
