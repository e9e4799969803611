#include "Orvane/Sys/Id.hpp"

#include <cstdint>

#include "Orvane/Syscall.hpp"

namespace Orvane::Sys::Id {

long setresuid(uid_t ruid, uid_t euid, uid_t suid) {
    return Syscall::syscall("setresuid", {static_cast<long>(ruid), static_cast<long>(euid), static_cast<long>(suid)});
}

long setresgid(gid_t rgid, gid_t egid, gid_t sgid) {
    return Syscall::syscall("setresgid", {static_cast<long>(rgid), static_cast<long>(egid), static_cast<long>(sgid)});
}

long setgroups(const std::vector<gid_t>& gids) {
    return Syscall::syscall("setgroups", {static_cast<long>(gids.size()),
                                          static_cast<long>(reinterpret_cast<std::intptr_t>(gids.data()))});
}

}  // namespace Orvane::Sys::Id
