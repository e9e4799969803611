// Orvane::Quota (stand-in): the disk quota of the effective user, as the
// form parser asks for it.
//
// Quotas are "not enabled" unless the installation has a fixture file for
// the user: FIXTURE_DIR/<uid> holding three numbers in MiB, "used limit
// remaining", separated by white space.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "Orvane/Form/Hooks.hpp"

namespace Orvane::Quota {

inline constexpr std::string_view QUOTA_NOT_ENABLED_STRING = "NA";
inline constexpr std::string_view FIXTURE_DIR = "/var/orvane/quota";

// The fixture file of `uid` (resolved under the installation root).
std::string fixture_path(uid_t uid);

// The effective user's (used, limit, remaining) in MiB, or used =
// QUOTA_NOT_ENABLED_STRING when there is no readable fixture. Never throws
// (except std::bad_alloc).
QuotaReport displayquota();

}  // namespace Orvane::Quota
