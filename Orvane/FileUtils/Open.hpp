// Orvane::FileUtils::Open: a system open that gives a created file exactly
// the permissions asked for, whatever the process's umask.
//
// Every descriptor it returns is close-on-exec (O_CLOEXEC is always added).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace Orvane::FileUtils::Open {

// Opens `path` with the open(2) `flags` (O_CLOEXEC is added). Without
// `permissions` a created file gets 0666 under the process's umask. With
// them, they are masked to 0777 and the umask is set to their complement for
// the open and restored afterwards, so a created file gets exactly those bits.
// Returns the descriptor, or -1 with errno set by open(2). Never throws.
int sysopen_with_real_perms(const std::string& path, int flags,
                            std::optional<mode_t> permissions = std::nullopt) noexcept;

// The same with the open flags in text form, flag names joined by '|'
// ("O_WRONLY|O_CREAT|O_EXCL", names of Orvane::Fcntl::or_flags); an unknown
// flag name gives -1 with EINVAL.
int sysopen_with_real_perms(const std::string& path, const std::string& mode,
                            std::optional<mode_t> permissions = std::nullopt) noexcept;

}  // namespace Orvane::FileUtils::Open
