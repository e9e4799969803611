// Orvane::AccessIds: running code, or a program, as another user.
//
// The parent never changes its own ids. Each call forks a child that
// gives up its controlling terminal, starts a new session, gives up the
// superuser's rights for good (SetUids::setuids) and then runs the code,
// whose values come back through Orvane::ForkSync. No road runs anything as
// the superuser: uid 0 and gid 0 are refused before anything is forked.
//
//   auto id = Orvane::AccessIds::do_as_user("bob", [] {
//       return Orvane::ForkSync::Values{lookup_record()};
//   });
//
// The plain forms give the value a caller that wants one value gets (the
// last one the code gave); the _list forms give all of them.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/AccessIds/Normalize.hpp"
#include "Orvane/AccessIds/SetUids.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/ForkSync.hpp"

namespace Orvane::Exception::AccessIds {
// The superuser's ids were given to a call that runs code as another user.
// Fields: "uid", "gid".
ORVANE_EXCEPTION_CLASS_WITH_MESSAGE(RootRefused, Error, "AccessIds::RootRefused");
}  // namespace Orvane::Exception::AccessIds

namespace Orvane::AccessIds {

using json = nlohmann::json;
using Code = Normalize::Code;
using Arg = Normalize::Arg;
using Values = std::vector<json>;

// Runs `code` in a child as the user with the user's primary group (or the
// given group). `args` holds, in any order, the code (the first callable),
// the user and optionally the group (names or digits).
// Gives nothing when the user or group cannot be resolved, the code is
// empty (a logged warning), or the child failed (its wait status is then
// in ForkSync::last_child_status).
// Throws Exception::AccessIds::RootRefused for uid 0 or gid 0 (with a trace).
std::optional<json> do_as_user_group(const std::vector<Arg>& args);
std::optional<Values> do_as_user_group_list(const std::vector<Arg>& args);
std::optional<json> do_as_user_group(const std::string& user, const std::optional<std::string>& group,
                                     const Code& code);
std::optional<json> do_as_user(const std::string& user, const Code& code);
std::optional<json> do_as_user(const Code& code, const std::string& user);
std::optional<Values> do_as_user_list(const std::string& user, const Code& code);

// As do_as_user_group, but every failure is thrown in the parent: a bad user
// or group as normalize_code_user_groups throws it; a child's record that
// could not be read as Exception::Generic (a fixed prefix and the reason);
// the child's exception object as that object (UntrustedException: its
// class, text, id and fields); any other thrown value as Exception::Generic
// with its text. Gives the last value (or all values), or nothing when the
// child sent none. Throws RootRefused for uid 0 or gid 0.
std::optional<json> do_as_user_with_exception(const std::vector<Arg>& args);
std::optional<Values> do_as_user_with_exception_list(const std::vector<Arg>& args);

// ForkSync::do_in_child under this name: the code in a child without any
// change of ids.
std::optional<json> do_as_current_user(const Code& code);

// Runs `program` with `args` as the user and group (names or digits; no group:
// the user's primary gid): in a child that detaches, gives up its rights,
// starts from the cleaned environment (Orvane::Env::clean_env) with HOME set
// to the user's home directory, has no descriptors above 2, and execs the
// program (a bare name is looked up in the safe PATH only). Waits for the
// child and returns its wait status. A program that cannot be run makes the
// child fail (its error on standard error, the errno as its exit code).
// Throws RootRefused for uid 0 or gid 0, Exception::IO::ForkError when the
// fork fails, and as normalize_user_and_groups.
int runasusergroup(const std::string& user, const std::optional<std::string>& group, const std::string& program,
                   const std::vector<std::string>& args = {});
inline int run_as_user_group(const std::string& user, const std::optional<std::string>& group,
                             const std::string& program, const std::vector<std::string>& args = {}) {
    return runasusergroup(user, group, program, args);
}
int runasuser(const std::string& user, const std::string& program, const std::vector<std::string>& args = {});
inline int run_as_user(const std::string& user, const std::string& program, const std::vector<std::string>& args = {}) {
    return runasuser(user, program, args);
}

// SetUids::setuids under the package's own names.
uid_t setuids(const std::string& user, const std::vector<Normalize::Group>& groups = {});
uid_t setuid(const std::string& user, const std::vector<Normalize::Group>& groups = {});

}  // namespace Orvane::AccessIds
