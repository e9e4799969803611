/*
 * Runs SQL on one SQLite connection. connect opens the file and hands out a shared handle; do_ and
 * select each prepare a statement, bind its values, step it to the end and report errors through
 * fail. Both selectall methods are fronts for the select template, which builds a row as a map or
 * a list. The connection is opened without SQLite's own mutex, so two threads must not use one
 * handle at the same time.
 */
#include "Orvane/DBI.hpp"

#include <sqlite3.h>

#include "Orvane/Exception.hpp"
#include "Orvane/Value.hpp"

namespace Orvane {

namespace {

constexpr std::string_view DSN_PREFIX = "dbi:SQLite:dbname=";

// Frees the statement on every way out, exceptions included. A failed prepare leaves stmt null,
// which sqlite3_finalize accepts.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

void bind_all(sqlite3_stmt* stmt, const DBI::Binds& binds, const std::function<void(int)>& fail) {
    for (std::size_t i = 0; i < binds.size(); ++i) {
        // SQLite numbers placeholders from 1, so binds[0] goes to the first one.
        const int at = static_cast<int>(i + 1);
        const auto& v = binds[i];
        int rc;
        if (v.is_null()) {
            rc = sqlite3_bind_null(stmt, at);
        } else if (v.is_boolean()) {
            // SQLite has no boolean type, so true binds as 1 and false as 0.
            rc = sqlite3_bind_int64(stmt, at, v.get<bool>() ? 1 : 0);
        } else if (v.is_number_integer()) {
            rc = sqlite3_bind_int64(stmt, at, v.get<std::int64_t>());
        } else if (v.is_number_float()) {
            rc = sqlite3_bind_double(stmt, at, v.get<double>());
        } else {
            const std::string text = Value::to_text(v);
            // SQLITE_TRANSIENT makes SQLite copy the bytes during the call; text is gone before
            // the statement is stepped.
            rc = sqlite3_bind_text(stmt, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) fail(rc);
    }
}

nlohmann::json column_value(sqlite3_stmt* stmt, int col) {
    switch (sqlite3_column_type(stmt, col)) {
        case SQLITE_INTEGER:
            return sqlite3_column_int64(stmt, col);
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt, col);
        case SQLITE_NULL:
            return nullptr;
        default: {
            // The text is fetched before its byte count because fetching may convert the value.
            // The explicit length keeps zero bytes inside a blob.
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
            return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)));
        }
    }
}

}  // namespace

std::shared_ptr<DBI> DBI::connect(std::string_view dsn, std::string_view user, std::string_view password) {
    if (!user.empty() || !password.empty()) {
        throw Exception::InvalidParameter("A database file takes no user name or password.");
    }
    std::string path(dsn.starts_with(DSN_PREFIX) ? dsn.substr(DSN_PREFIX.size()) : dsn);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and must be closed.
        // The message is therefore copied first; db is null only when SQLite could not allocate
        // the handle.
        const std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw Exception::DatabaseError("The database “[_1]” could not be opened: [_2]", {path, msg},
                                       {{"error", msg}, {"code", rc}, {"path", path}});
    }
    sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);
    // With extended codes, the "code" field is more exact: a unique violation gives 2067 instead
    // of the general 19.
    sqlite3_extended_result_codes(db, 1);
    return std::shared_ptr<DBI>(new DBI(db, std::move(path)));
}

DBI::~DBI() { sqlite3_close_v2(db_); }

void DBI::fail(int code) const {
    // sqlite3_errmsg describes the latest call on the handle, so fail must run before any other
    // call. The copy is made before unwinding finalizes the statement.
    const std::string msg = sqlite3_errmsg(db_);
    throw Exception::DatabaseError("The database “[_1]” reported an error: [_2]", {path_, msg},
                                   {{"error", msg}, {"code", code}, {"path", path_}});
}

int DBI::do_(std::string_view sql, const Binds& binds) {
    Statement s;
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &s.stmt, nullptr);
    if (rc != SQLITE_OK) fail(rc);
    bind_all(s.stmt, binds, [this](int c) { fail(c); });
    // Rows are discarded, but stepping must go on until SQLITE_DONE for the statement to finish.
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) fail(rc);
    return sqlite3_changes(db_);
}

void DBI::exec(std::string_view sql) {
    // sqlite3_exec needs zero-terminated text, which a string_view does not promise.
    const std::string text(sql);
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(rc);
}

template <class Row>
std::vector<Row> DBI::select(std::string_view sql, const Binds& binds, bool as_maps) {
    Statement s;
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &s.stmt, nullptr);
    if (rc != SQLITE_OK) fail(rc);
    bind_all(s.stmt, binds, [this](int c) { fail(c); });
    std::vector<Row> rows;
    const int cols = sqlite3_column_count(s.stmt);
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
        Row row{};
        for (int c = 0; c < cols; ++c) {
            if constexpr (std::is_same_v<Row, json>) {
                // Columns of the same name share one key, so the last value wins;
                // selectall_arrayref keeps them all.
                row[sqlite3_column_name(s.stmt, c)] = column_value(s.stmt, c);
            } else {
                row.push_back(column_value(s.stmt, c));
            }
        }
        (void)as_maps;
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) fail(rc);
    return rows;
}

std::vector<nlohmann::json> DBI::selectall_maps(std::string_view sql, const Binds& binds) {
    auto rows = select<json>(sql, binds, true);
    for (auto& r : rows) {
        // A map row starts as null and turns into an object at its first column, so a row without
        // columns would still be null here.
        if (r.is_null()) r = json::object();
    }
    return rows;
}

std::vector<std::vector<nlohmann::json>> DBI::selectall_arrayref(std::string_view sql, const Binds& binds) {
    return select<std::vector<json>>(sql, binds, false);
}

// SQLite leaves autocommit mode at BEGIN and returns to it at COMMIT or ROLLBACK, so 0 means a
// transaction is open.
bool DBI::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

}  // namespace Orvane
