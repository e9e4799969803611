// Orvane::AccessIds::ReducedPrivileges: what the library needs from the
// installation's reduced-privileges component (a guard under which a
// superuser process temporarily runs with an account's effective ids).
//
// The component registers itself under MODULE; code that must know whether
// privileges are reduced right now (the child-process runner) asks here and
// never links against it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Orvane::AccessIds::ReducedPrivileges {

inline constexpr std::string_view MODULE = "Orvane::AccessIds::ReducedPrivileges";

struct Interface {
    // True while a guard holds the process at reduced privileges.
    std::function<bool()> privileges_reduced;
    // Gives the process back its full ids (called with 0 and 0).
    std::function<void(uid_t uid, gid_t gid)> _restore_privileges;
    // A guard that reduces the effective ids to the user's until it is
    // dropped. Throws when the user is unknown or the change fails.
    std::function<std::shared_ptr<void>(const std::string& user)> reduce;
};

// True when the component is loaded and reports reduced privileges. Never
// throws.
bool privileges_reduced() noexcept;

}  // namespace Orvane::AccessIds::ReducedPrivileges
