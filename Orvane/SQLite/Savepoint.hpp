// Orvane::SQLite::Savepoint: a scoped SQLite savepoint.
//
// Opened at construction; release() keeps its changes, rollback() undoes
// them (and releases). Discarded unreleased, it logs a warning and rolls
// back. Its name is SAVEPOINT_PREFIX and random digits.
#pragma once

#include <memory>
#include <string>

#include "Orvane/DBI.hpp"

namespace Orvane::SQLite {

class Savepoint {
public:
    static constexpr std::string_view SAVEPOINT_PREFIX = "orvane_savepoint_";

    // Throws Exception::DatabaseError when the savepoint cannot be opened.
    explicit Savepoint(std::shared_ptr<DBI> dbh);
    // A warning and a rollback when still unreleased; never throws.
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    // Throws Exception::Generic (naming the savepoint) when already released,
    // Exception::DatabaseError when the statement fails.
    void release();
    void rollback();

    const std::string& name() const { return name_; }
    bool released() const { return released_; }

private:
    std::shared_ptr<DBI> dbh_;
    std::string name_;
    bool released_ = false;
};

}  // namespace Orvane::SQLite
