/*
 * Ties an SQLite savepoint to an object's lifetime, with released_ deciding whether the destructor
 * still has to undo it.
 */
#include "Orvane/SQLite/Savepoint.hpp"

#include <sys/random.h>

#include "Orvane/Debug.hpp"
#include "Orvane/Exception.hpp"

namespace Orvane::SQLite {

namespace {

std::string random_digits() {
    std::uint64_t r = 0;
    if (::getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) r = static_cast<std::uint64_t>(::random());
    // The remainder keeps at most 16 digits, without padding.
    return std::to_string(r % 10000000000000000ULL);
}

}  // namespace

Savepoint::Savepoint(std::shared_ptr<DBI> dbh)
    : dbh_(std::move(dbh)), name_(std::string(SAVEPOINT_PREFIX) + random_digits()) {
    dbh_->exec("SAVEPOINT " + name_);
}

Savepoint::~Savepoint() {
    if (released_) return;
    try {
        Debug::log_warn("The savepoint “" + name_ + "” was discarded without being released; rolling back.");
        rollback();
    } catch (...) {
    }
}

void Savepoint::release() {
    if (released_) throw Exception::Generic("The savepoint “[_1]” is already released.", {name_});
    dbh_->exec("RELEASE SAVEPOINT " + name_);
    // Set only after the statement succeeds, so a failed release leaves the savepoint open.
    released_ = true;
}

void Savepoint::rollback() {
    if (released_) throw Exception::Generic("The savepoint “[_1]” is already released.", {name_});
    dbh_->exec("ROLLBACK TO SAVEPOINT " + name_);
    // ROLLBACK TO undoes the changes but keeps the savepoint on SQLite's stack.
    release();
}

}  // namespace Orvane::SQLite
