// Orvane::AccessIds::Normalize: user and group names or ids turned into the
// numbers that the identity system calls take.
//
// Names are looked up in the password and group files under the
// installation root (Orvane::PwCache for users, the group file for groups).
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/Exception.hpp"

namespace Orvane::Exception::AccessIds {
// Fields: "group".
ORVANE_EXCEPTION_CLASS_WITH_MESSAGE(GroupNotFound, Error, "AccessIds::GroupNotFound");
}  // namespace Orvane::Exception::AccessIds

namespace Orvane::AccessIds::Normalize {

// A resolved identity: the uid, the primary gid first in `gids`, then the
// further gids.
struct Ids {
    uid_t uid = 0;
    std::vector<gid_t> gids;
    gid_t gid() const { return gids.empty() ? 0 : gids.front(); }
    bool operator==(const Ids&) const = default;
};

// A group given by name or digits; nullopt stands for an undefined group.
using Group = std::optional<std::string>;

// Resolves `user` (a name or a uid in digits) and `groups` (names or gids).
// Without groups the gid is the user's primary gid. With more than two gids
// the repeats are removed (first kept); two equal gids become one.
// Throws Exception::Generic (with a stack trace) for an undefined group,
// Validate::UserNotFound (user) for a name or uid without a password entry
// where its entry is needed, Exception::Empty for an empty user,
// Exception::AccessIds::GroupNotFound (group) for an unknown group name.
Ids normalize_user_and_groups(const std::string& user, const std::vector<Group>& groups = {});

// The code of the run-as-user calls: it gives the list of its values.
using Code = std::function<std::vector<nlohmann::json>()>;
// One argument of the run-as-user calls, given in any order: the code, a
// user or group (name or digits), or an undefined value (dropped).
using Arg = std::variant<std::monostate, std::string, Code>;

// Takes the first code argument out of `args` and resolves the others (the
// first as the user, the rest as groups; undefined ones dropped).
// Throws Exception::Generic when no argument is code, and as
// normalize_user_and_groups.
std::pair<Code, Ids> normalize_code_user_groups(const std::vector<Arg>& args);

// The gid of a group name in the group file under the installation root.
std::optional<gid_t> group_gid(const std::string& name);

}  // namespace Orvane::AccessIds::Normalize
