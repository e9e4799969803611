// Orvane::SafeDir::MK: making directory trees, reporting through warnings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace Orvane::SafeDir::MK {

inline constexpr mode_t DEFAULT_PERMISSIONS = 0755;
inline constexpr std::size_t MAX_COMPONENTS = 100;

// Makes `path` and the directories above it with `mode` (under the umask;
// default 0755), adding each one made to `created`. A path with ".."
// components is resolved lexically first (a warning names the result; one
// that climbs above its first component is refused). Returns the number of
// directories made; 1 when the directory exists (with a mode: 1 when its
// mode could be set, else 0; a symbolic link is never followed for that);
// 0 on failure (warning logged, errno set: ENOTDIR for a path through a
// file). Never throws (but std::bad_alloc).
int safemkdir(const std::string& path, std::optional<mode_t> mode = std::nullopt,
              std::vector<std::string>* created = nullptr);

// The same with the mode in text form: "0700" is octal; a text that is not
// a clean octal number of at least three digits, or holds another
// character, gives 0755; digits without a leading 0 are a decimal number;
// "" means no mode.
int safemkdir(const std::string& path, std::string_view mode, std::vector<std::string>* created = nullptr);

// safemkdir that throws Exception::IO::DirectoryCreateError (path, error)
// instead of returning 0.
int safemkdir_or_die(const std::string& path, std::optional<mode_t> mode = std::nullopt,
                     std::vector<std::string>* created = nullptr);

}  // namespace Orvane::SafeDir::MK
