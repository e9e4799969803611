// Orvane::FileUtils::Write: files written so that no reader ever sees them
// half-written.
//
// write() and overwrite() put the content into a new temporary file beside
// the target (same directory, a name that always fits the file-name limit),
// then link or rename it into place; on any failure the temporary file is
// removed and the call throws. Run as root they refuse to follow a symbolic
// link (in any component of the path) that is not owned by root or the
// effective user, so a link planted by an account cannot redirect them.
#pragma once

#include <sys/types.h>

#include <ctime>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Orvane/FileUtils/Fd.hpp"

namespace Orvane::FileUtils::Write {

inline constexpr mode_t DEFAULT_PERMISSIONS = 0600;
inline constexpr int MAX_TMPFILE_CREATE_ATTEMPTS = 1024;
inline constexpr int Errno_EEXIST = 17;

struct Options {
    // Bits of the new file (masked to 0777); DEFAULT_PERMISSIONS when unset.
    std::optional<mode_t> permissions{};
    // Called with the new file's descriptor after the content is written and
    // just before the file is put in place; an exception from it aborts.
    std::function<void(int fd)> before_installation{};
};

// Creates the file at `path` with `content`; fails when the path exists.
// Returns the open (write-only) descriptor of the new file.
// Throws Exception::InvalidParameter (empty path, NUL byte),
// Exception::IO::UntrustedSymlinkError, Exception::IO::FileCreateError (path =
// the temporary file, error, permissions), Exception::IO::FileWriteError,
// Exception::IO::LinkError (EEXIST when the path exists) and whatever
// before_installation throws. Nothing is left behind on failure.
Fd write(const std::string& path, std::string_view content, mode_t permissions = DEFAULT_PERMISSIONS);
Fd write(const std::string& path, std::string_view content, const Options& options);

// Replaces the file at `path` (or creates it) in one rename. A symbolic link
// at the path is resolved, and its target replaced. Throws as write(), with
// Exception::IO::RenameError for the final step.
Fd overwrite(const std::string& path, std::string_view content, mode_t permissions = DEFAULT_PERMISSIONS);
Fd overwrite(const std::string& path, std::string_view content, const Options& options);

// overwrite() for data files that others may have set up: an existing file
// keeps its permission bits (and its owner, when run as root); a new file
// gets 0666 under the umask, as an open for writing would give it.
Fd overwrite_keeping_attributes(const std::string& path, std::string_view content);

// overwrite() that logs a warning instead of throwing; true on success.
bool overwrite_no_exceptions(const std::string& path, std::string_view content,
                             mode_t permissions = DEFAULT_PERMISSIONS) noexcept;
bool overwrite_no_exceptions(const std::string& path, std::string_view content,
                             const Options& options) noexcept;

// Rewrites an open file in place: seek to 0, write all of `content`, cut the
// file at the end of it. Throws Exception::IO::FileSeekError,
// Exception::IO::FileWriteError or Exception::IO::FileTruncateError.
void write_fh(int fd, std::string_view content);

// Writes all of `content` to `fd` (EINTR retried; a full disk is an error,
// never a short success). Throws Exception::IO::FileWriteError (error,
// path when given).
void write_all(int fd, std::string_view content, std::string_view path = {});

// Seconds after which a temporary file is taken to be left behind.
inline constexpr std::time_t STALE_TEMPORARY_AGE = 3600;

// Ten random hexadecimal characters for a temporary file name.
std::string temporary_token();

// A name for a temporary file beside `path`: same directory, a random part
// in front of the last component, the whole last component cut to fit 255
// bytes. `random` is the random text to use.
std::string temporary_name(const std::string& path, std::string_view random);

// Removes the temporary files of `path` (names temporary_name gives it)
// whose modification time is older than `max_age` seconds: what writers
// that were killed left behind. Only regular files are removed. Call it
// under the file's lock. Returns how many were removed; never throws
// (except std::bad_alloc); errno unchanged.
std::size_t remove_stale_temporary_files(const std::string& path, std::time_t max_age = STALE_TEMPORARY_AGE);

}  // namespace Orvane::FileUtils::Write
