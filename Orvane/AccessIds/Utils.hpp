// Orvane::AccessIds::Utils: setting single ids of the process and verifying
// that the kernel took them.
//
// The process's view of its groups as text is the effective (or real) gid
// followed by the supplementary groups, separated by single spaces: a
// process whose gid is 500 and that has no further groups shows "500 500".
// Every failed check is a logged fatal error (Orvane::Debug::log_die, which
// throws Orvane::Logger::Died).
#pragma once

#include <string>
#include <vector>

#include "Orvane/AccessIds/Normalize.hpp"

namespace Orvane::AccessIds::Utils {

// The names of the ids in messages.
inline constexpr const char* EGID_NAME = "effective group id";
inline constexpr const char* RGID_NAME = "real group id";
inline constexpr const char* RUID_NAME = "real user id";
inline constexpr const char* EUID_NAME = "effective user id";

using Normalize::normalize_code_user_groups;
using Normalize::normalize_user_and_groups;

// The effective gid and the group list, and the real gid and the group list,
// as text (see above); the real and effective uid as text.
std::string egid_text();
std::string rgid_text();
std::string ruid_text();
std::string euid_text();

// Effective gid to the first of `gids`, the supplementary groups to all of
// them (repeats removed when more than one is given). Returns 1 after
// verifying. A gid that is not a string of digits, or no gid, is a logged
// fatal error; so is a change the kernel did not make.
int set_egid(const std::vector<std::string>& gids);
// Real gid to `gids`' only member (more than one is a logged fatal error).
int set_rgid(const std::vector<std::string>& gids);
// Effective / real uid. A uid that is not a string of digits is a logged
// fatal error naming it.
int set_euid(const std::string& uid);
int set_ruid(const std::string& uid);

// 1 when `new_value` agrees with `desired` (see the package comment: for a
// group list the first ids must be equal and the desired further ids must
// all be present); otherwise a logged fatal error naming the id, the desired
// value, the system error and, when given, the old value.
int validate_var_set(const std::string& name, const std::string& desired, const std::string& new_value,
                     const std::string& old_value = {});

}  // namespace Orvane::AccessIds::Utils
