// Orvane::AccessIds::ReducedPrivileges (stand-in): a superuser process that
// runs with an account's effective ids for the length of a scope.
//
// The real ids stay 0, so the guard can give the rights back when it goes.
// Guards nest: each one restores what was in force when it was made.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace Orvane::AccessIds::ReducedPrivileges {

class Guard {
public:
    // Takes the effective uid, gid and groups of `user` (a name or digits).
    // Throws Exception::Generic when the process is not the superuser, and
    // as Normalize::normalize_user_and_groups; IO::SetuidError / SetgidError /
    // SetgroupsError when a change fails (nothing stays changed then).
    explicit Guard(const std::string& user);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    uid_t old_euid_;
    gid_t old_egid_;
    std::vector<gid_t> old_groups_;
    pid_t pid_;
};

// Whether a guard is in force: the library's privileges_reduced(), through
// the registered interface.
// Gives the process the effective uid and gid back (seteuid first, so the
// gid can be set). Throws IO::SetuidError / SetgidError.
void _restore_privileges(uid_t uid, gid_t gid);

}  // namespace Orvane::AccessIds::ReducedPrivileges
