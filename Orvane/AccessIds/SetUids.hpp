// Orvane::AccessIds::SetUids: giving up the superuser's rights for good.
//
// Only a forked child calls this: afterwards the real, effective and saved
// uids and gids are the target's and the group list is exactly the target's
// groups, so nothing can bring the rights back.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "Orvane/AccessIds/Normalize.hpp"

namespace Orvane::AccessIds::SetUids {

// Makes the process run as `user` (name or digits) with `groups` (names or
// digits; none: the user's primary group): wipes the password hashes that
// the password cache holds, sets the group list (the gid, then the further
// gids), then real, effective and saved gid, then real, effective and saved
// uid, verifying each step against the kernel's view (getresgid, getgroups,
// getresuid). Returns the new uid.
// Throws Exception::AccessIds::RootRefused (declared in Orvane/AccessIds.hpp)
// when the uid or any of the gids is 0, before anything changes; throws as
// Normalize::normalize_user_and_groups; a failed or unverified
// change is a logged fatal error (Orvane::Logger::Died), or, when the
// process still has full rights, the system call's exception
// (Exception::Syscall::Failed).
uid_t setuids(const std::string& user, const std::vector<Normalize::Group>& groups = {});
// The same for ids already resolved.
uid_t setuids(const Normalize::Ids& ids);

}  // namespace Orvane::AccessIds::SetUids
