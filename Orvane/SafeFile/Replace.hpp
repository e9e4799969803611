// Orvane::SafeFile::Replace: replacing a dot-locked file by a new file that
// is renamed into place while the lock is held.
//
// The new file is created beside the old one (a name that always fits the
// file-name limit), gets the old file's permission bits, is locked
// exclusively before the rename, and only replaces the old file when its
// writer reports success. On any failure the new file is removed and the
// call throws: a normal return always means the new content is in place.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/SafeFileLock.hpp"

namespace Orvane::SafeFile::Replace {

// Tries to create the new file this many times.
inline constexpr int MAX_TEMP_ATTEMPTS = 99;

// Writes the new file (descriptor, its path, the permission bits) and
// returns true to put it in place.
using Writer = std::function<bool(int fd, const std::string& new_path, mode_t permissions)>;

// Replaces the file that `lock` locks (open on `old_fd`) by a new file that
// `writer` fills. Returns the new file's descriptor, open for writing and
// flock'ed exclusively.
// Throws Exception::IO::FlockError (the old file cannot be locked
// exclusively, or the new one), Exception::InvalidParameter (a skipped lock,
// no locked path), Exception::IO::FileCreateError (no new file could be
// made), Exception::Generic when the writer declines, Exception::IO::
// RenameError when the final rename fails, and whatever the writer throws.
FileUtils::Fd locked_atomic_replace_contents(int old_fd, const SafeFileLock& lock, const Writer& writer);

// The same with a writer that writes `content` (or the texts one after the
// other). Throws Exception::IO::FileWriteError (length = the total, error)
// when a write fails, a full disk included.
FileUtils::Fd safe_replace_content(int old_fd, const SafeFileLock& lock, std::string_view content);
FileUtils::Fd safe_replace_content(int old_fd, const SafeFileLock& lock, const std::vector<std::string>& content);

}  // namespace Orvane::SafeFile::Replace
