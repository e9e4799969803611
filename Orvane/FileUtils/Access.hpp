// Orvane::FileUtils::Access: permission bits and ownership of open files.
#pragma once

#include <sys/types.h>

namespace Orvane::FileUtils::Access {

// Gives the file open on `fd` the owner `uid`:`gid` and the permission bits
// `mode` (owner first, since a change of owner clears set-id bits); only what
// differs is changed. Returns true when anything was changed.
// Throws Exception::IO::StatError, ChownError (fields error, uid, gid) or
// ChmodError (error, mode).
bool ensure_mode_and_owner(int fd, mode_t mode, uid_t uid, gid_t gid);

}  // namespace Orvane::FileUtils::Access
