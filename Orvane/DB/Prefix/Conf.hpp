// Orvane::DB::Prefix::Conf: whether database names carry the account name
// as their prefix (the server setting "database_prefix").
#pragma once

namespace Orvane::DB::Prefix::Conf {

// The setting's truth, read once and kept; true when it is not set.
// Never throws (unreadable settings count as the default).
bool use_prefix();

// Forgets the kept value.
void _clear_cache();

}  // namespace Orvane::DB::Prefix::Conf
