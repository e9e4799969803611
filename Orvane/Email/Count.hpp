// Orvane::Email::Count: how many mail accounts the current account has.
//
// Both refuse the superuser: the counts are those of one account, read in
// its own home directory.
#pragma once

#include <cstdint>
#include <string>

#include "Orvane/Transaction/File/BaseReader.hpp"

namespace Orvane::Email::Count {

struct Options {
    bool no_validate = false;
    Transaction::File::BaseReader* transaction_obj = nullptr;
};

// The count file's number when it can be read (a read failure is a
// warning); else the sum of the database's accounts (Email::Accounts fetch,
// without disk use). A database error is a warning and gives 0. Throws
// Exception::Authz::RootForbidden for the superuser.
std::int64_t count_pops(const Options& options = {});

// The database's accounts of `domain`. Throws Exception::MissingParameter
// for an empty domain, Exception::Authz::RootForbidden for the superuser.
std::int64_t count_pops_by_domain(const std::string& domain, const Options& options = {});

}  // namespace Orvane::Email::Count
