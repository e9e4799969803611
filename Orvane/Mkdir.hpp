// Orvane::Mkdir: a directory that exists with the wanted mode.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace Orvane::Mkdir {

// Makes `path` and the missing directories above it, each with exactly
// `mode` when given (the umask is off meanwhile), else 0777 under the umask.
// Returns the number of directories made; -1 when the directory existed and
// only its mode was changed; 0 when nothing changed (a directory that
// another process made meanwhile counts as existing).
// Throws Exception::IO::DirectoryCreateError (path, mode, error) and
// Exception::IO::ChmodError.
int ensure_directory_existence_and_mode(const std::string& path, std::optional<mode_t> mode = std::nullopt);

}  // namespace Orvane::Mkdir
