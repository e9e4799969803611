// Orvane::Sys::Id: the identity system calls of a process that gives up its
// privileges, made raw (Orvane::Syscall) so that each is exactly one call.
#pragma once

#include <sys/types.h>

#include <vector>

namespace Orvane::Sys::Id {

// setresuid(2) / setresgid(2) with the three ids. Returns 0.
// Throws Exception::Syscall::Failed (name, error, arguments).
long setresuid(uid_t ruid, uid_t euid, uid_t suid);
long setresgid(gid_t rgid, gid_t egid, gid_t sgid);

// setgroups(2) with the count and the gids packed as the kernel's gid_t
// array. Returns 0. Throws as above.
long setgroups(const std::vector<gid_t>& gids);

}  // namespace Orvane::Sys::Id
