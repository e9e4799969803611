// Orvane::SafeDir::MKAsUser: making a directory with an account's rights.
#pragma once

#include <optional>
#include <string>

#include <sys/types.h>

namespace Orvane::SafeDir::MKAsUser {

// SafeDir::MK::safemkdir of `path` (resolved, as safemkdir takes it), run as
// `user`: in a forked child with the user's ids when the process is the
// superuser, in the process itself otherwise. Gives safemkdir's result (0
// when the child failed). Throws Exception::AccessIds::RootRefused for the
// superuser's own account, and what do_as_user throws for an unknown user.
int safemkdir_as_user(const std::string& user, const std::string& path, std::optional<mode_t> mode = std::nullopt);

}  // namespace Orvane::SafeDir::MKAsUser
