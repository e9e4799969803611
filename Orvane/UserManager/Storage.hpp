// Orvane::UserManager::Storage: an account owner's sub-accounts and their
// annotations, in one SQLite database per owner:
//   HOME/.subaccounts/store.sqlite   (directory 0700, file 0600)
// where HOME is the home directory of the effective user. The store always
// runs with the owner's rights: opening it as the superuser throws before
// any file is touched.
//
// Opening (dbh) creates what is missing. The schema is written in one
// BEGIN IMMEDIATE transaction (CREATE TABLE IF NOT EXISTS, then the version
// in the meta table), and whether a database needs it is decided by the meta
// table, so two first opens at once, or an open after a crash mid-way, end
// with one complete schema. Writers wait up to DBI::BUSY_TIMEOUT_MS for each
// other. Reading functions (list_users, list_annotations, lookup_user)
// create nothing: without a database file they give empty answers.
// Column names in statements come only from the fixed column lists; every
// value is bound.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/DBI.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/UserManager/Annotation.hpp"
#include "Orvane/UserManager/Record.hpp"

namespace Orvane::UserManager {

// A record of the same type, user name and domain exists already. Fields:
// "type", "username", "domain", "existing" (that record's serialised form).
ORVANE_EXCEPTION_CLASS(AlreadyExists, ::Orvane::Exception::Error, "UserManager::AlreadyExists");

}  // namespace Orvane::UserManager

namespace Orvane::UserManager::Storage {

using json = nlohmann::json;
using RecordPtr = std::shared_ptr<Record>;

inline constexpr std::string_view DB_DIR = ".subaccounts";
inline constexpr std::string_view DB_NAME = "store.sqlite";

// The database file of the effective user (under the installation root).
// Throws Exception::Generic as the superuser or without a home directory.
std::string db_path();

// Opens the database, creating directory, file and schema when needed. A new
// handle each call. Throws as db_path, and Exception::DatabaseError.
std::shared_ptr<DBI> dbh();

// Writes a record (its password, when it holds one, is hashed again first)
// or an annotation (an existing one of the same service, user name and
// domain is updated). The duplicate check and the write run under the
// database's write lock. Throws AlreadyExists for a record whose type, user
// name and domain exist already (nothing is written), and
// Exception::DatabaseError.
Record& store(Record& record);
Annotation store(Annotation annotation);

// Runs the record's update statement; gives the number of rows changed (0:
// no row matched, which counts as done). Throws Exception::DatabaseError.
int amend(Record& record);

// Deletes the users row of a guid (its annotations stay).
void delete_user(std::string_view guid);

struct ListOptions {
    std::optional<std::string> guid;
    std::optional<std::string> full_username;
    std::shared_ptr<DBI> dbh;  // a handle to reuse
    bool lite = false;         // Record::Lite objects instead of full ones
};
// The records (with the services of their merged annotations enabled); a
// row that fails validation is left out with a logged warning. Empty, and
// nothing created, when there is no database file.
std::vector<RecordPtr> list_users(const ListOptions& options = {});

// The one record matching every argument (column name -> value: both true or
// both false, and equal as text); "guid", or "username" with "domain",
// narrow the candidates. nullptr for none or without a database file.
// Throws Exception::MissingParameter without arguments,
// Exception::InvalidParameter for an argument that is not a column, and
// Exception::Generic for more than one match.
RecordPtr lookup_user(const json& args);

// The annotations of a full name, or all; empty without a database file.
AnnotationList list_annotations(const std::optional<std::string>& full_username = std::nullopt);

// Deletes the annotation of the record's user name and domain and a service
// (nothing, and nothing created, without a database file).
void delete_annotation(const Record& record, std::string_view service);

// In one transaction, moves every users row and annotation of a domain to
// another.
void change_domain(std::string_view old_domain, std::string_view new_domain);

}  // namespace Orvane::UserManager::Storage

namespace Orvane::UserManager::Storage::Versions {

// Version number -> the statements that bring a database to it.
const std::map<std::string, std::vector<std::string>>& versions();
// The greatest version in text order.
std::string latest_version();
// Creates the meta table when missing and, with `initialize`, records
// latest_version in it. Throws Exception::MissingParameter without a handle.
void create_meta_table_if_needed(const std::shared_ptr<DBI>& dbh, bool initialize);
// The recorded version, or nullopt when the meta table or its entry is missing.
std::optional<std::string> recorded_version(const std::shared_ptr<DBI>& dbh);

}  // namespace Orvane::UserManager::Storage::Versions
