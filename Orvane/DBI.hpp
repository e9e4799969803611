// Orvane::DBI: a thin handle on one SQLite 3 database file.
//
// Statements take positional placeholders ("?") and their values as a list,
// so values never become statement text. Every failure throws
// Exception::DatabaseError (fields "error": SQLite's message, "code": its
// result code, "path"); the text never carries bound values. Rows come back
// as JSON maps of column name to value (integers, reals, texts; NULL as
// null; blobs as texts). A handle waits up to BUSY_TIMEOUT_MS for another
// writer's lock before a statement fails with "database is locked".
//
//   auto dbh = Orvane::DBI::connect("dbi:SQLite:dbname=/home/bob/.subaccounts/store.sqlite");
//   dbh->do_("INSERT INTO t (a, b) VALUES (?, ?)", {1, "x"});
//   for (auto& row : dbh->selectall_maps("SELECT * FROM t WHERE a = ?", {1})) ...
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

struct sqlite3;

namespace Orvane {

class DBI {
public:
    using json = nlohmann::json;
    using Binds = std::vector<json>;

    static constexpr int BUSY_TIMEOUT_MS = 30000;

    // Opens the database of a data-source text "dbi:SQLite:dbname=PATH" (or a
    // plain path), creating the file when missing. User and password are
    // accepted for the interface's sake and must be empty. Throws
    // Exception::DatabaseError.
    static std::shared_ptr<DBI> connect(std::string_view dsn, std::string_view user = {},
                                        std::string_view password = {});
    ~DBI();
    DBI(const DBI&) = delete;
    DBI& operator=(const DBI&) = delete;

    // Runs one statement with its values; gives the number of rows changed
    // (0 for a statement that changes none). Throws Exception::DatabaseError.
    int do_(std::string_view sql, const Binds& binds = {});
    // Runs statements without values, separated by ';'. Throws as do_.
    void exec(std::string_view sql);

    // All rows as maps of column name to value. Throws as do_.
    std::vector<json> selectall_maps(std::string_view sql, const Binds& binds = {});
    // All rows as lists of values, in column order. Throws as do_.
    std::vector<std::vector<json>> selectall_arrayref(std::string_view sql, const Binds& binds = {});

    // True while a transaction is open on the handle.
    bool in_transaction() const;
    const std::string& path() const { return path_; }

private:
    DBI(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
    [[noreturn]] void fail(int code) const;
    template <class Row>
    std::vector<Row> select(std::string_view sql, const Binds& binds, bool as_maps);

    sqlite3* db_;
    std::string path_;
};

}  // namespace Orvane
