#include "platform/Orvane/AccessIds/ReducedPrivileges.hpp"

#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "Orvane/AccessIds/Normalize.hpp"
#include "Orvane/AccessIds/ReducedPrivileges.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Registry.hpp"

namespace Orvane::AccessIds::ReducedPrivileges {
namespace {

int depth = 0;

std::vector<gid_t> current_groups() {
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> g(static_cast<std::size_t>(n > 0 ? n : 0));
    if (n > 0) ::getgroups(n, g.data());
    return g;
}

const bool registered = Registry::add(
    {std::string(MODULE), {}, {},
     Interface{[] { return depth > 0; }, [](uid_t u, gid_t g) { _restore_privileges(u, g); },
               [](const std::string& user) -> std::shared_ptr<void> { return std::make_shared<Guard>(user); }}});

}  // namespace

void _restore_privileges(uid_t uid, gid_t gid) {
    if (::seteuid(uid) != 0) throw Exception::IO::SetuidError({{"path", std::to_string(uid)}, {"error", errno}});
    if (::setegid(gid) != 0) throw Exception::IO::SetgidError({{"path", std::to_string(gid)}, {"error", errno}});
    depth = 0;
}

Guard::Guard(const std::string& user)
    : old_euid_(::geteuid()), old_egid_(::getegid()), old_groups_(current_groups()), pid_(::getpid()) {
    if (::getuid() != 0) throw Exception::Generic("Only the superuser can reduce its privileges.");
    const auto ids = Normalize::normalize_user_and_groups(user);
    if (::setgroups(ids.gids.size(), ids.gids.data()) != 0)
        throw Exception::IO::SetgroupsError({{"path", user}, {"error", errno}});
    if (::setegid(ids.gid()) != 0) {
        const int error = errno;
        ::setgroups(old_groups_.size(), old_groups_.data());
        throw Exception::IO::SetgidError({{"path", user}, {"error", error}});
    }
    if (::seteuid(ids.uid) != 0) {
        const int error = errno;
        ::setegid(old_egid_);
        ::setgroups(old_groups_.size(), old_groups_.data());
        throw Exception::IO::SetuidError({{"path", user}, {"error", error}});
    }
    ++depth;
}

Guard::~Guard() {
    if (::getpid() != pid_) return;
    if (::seteuid(old_euid_) != 0 || ::setegid(old_egid_) != 0 ||
        ::setgroups(old_groups_.size(), old_groups_.data()) != 0)
        Debug::log_warn("The system failed to restore the privileges after a reduced-privileges scope.");
    if (depth > 0) --depth;
}

}  // namespace Orvane::AccessIds::ReducedPrivileges
