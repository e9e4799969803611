// Orvane::Validate::Username: the panel account name rules under their
// common name (the functions of Orvane::Validate::Username::Core).
#pragma once

#include "Orvane/Validate/Username/Core.hpp"
#include "Orvane/Validate/Username/Mode.hpp"

namespace Orvane::Validate::Username {

using Core::MAX_LENGTH;
using Core::MAX_SYSTEM_USERNAME_LENGTH;
using Core::aliases;
using Core::get_regexp_str;
using Core::get_strict_regexp_str;
using Core::get_system_username_regexp_str;
using Core::group_exists;
using Core::is_strictly_valid;
using Core::is_valid;
using Core::is_valid_system_username;
using Core::list_reserved_username_patterns;
using Core::list_reserved_username_regexes;
using Core::list_reserved_usernames;
using Core::make_strict_regexp_str;
using Core::normalize;
using Core::reserved_username_check;
using Core::reserved_username_prefixes;
using Core::reserved_username_suffixes;
using Core::scrub;
using Core::user_exists;
using Core::user_exists_or_die;
using Core::validate_or_die;

}  // namespace Orvane::Validate::Username
