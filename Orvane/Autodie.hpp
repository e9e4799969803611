// Orvane::Autodie: file operations that throw instead of returning a flag.
//
// Each operation throws an exception of the Orvane::Exception::IO family
// whose field "error" is the errno of the failed call (read it back with
// get("error")); a successful call leaves errno as it was. Descriptors that
// are opened here are close-on-exec. There are no command or pipe opens:
// child programs run through the child-process runner with an argv.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "Orvane/FileUtils/Fd.hpp"

namespace Orvane::Autodie {

// When true, syswrite_sigguard does not retry a write interrupted by a
// signal (syswrite sets it for its own call).
extern bool _SYSWRITE_FAIL_EINTR;

// Opens `path` with a mode of the panel's open calls: "<" read, ">" write
// (create, truncate), ">>" append (create), "+<" read-write, "+>" read-write
// (create, truncate), "+>>" read-append (create). A created file gets `perms`
// under the umask. Returns the open descriptor (close-on-exec).
// Throws Exception::InvalidParameter for another mode, IO::FileOpenError
// (fields mode, path, error, immutable, append_only) when the open fails.
FileUtils::Fd open(std::string_view mode, const std::string& path, mode_t perms = 0666);

// Closes `fd`. Throws IO::FileCloseError (fields error, and path = `filename`
// when given).
void close(int fd, std::string_view filename = "");

// True when `path` exists, false when it is missing (ENOENT); follows a
// final symbolic link. Throws IO::StatError (error, path) for any other error
// (a directory that cannot be searched, ...).
bool exists(const std::string& path);
// The same, not following a final symbolic link.
bool exists_nofollow(const std::string& path);

// fcntl(2). Returns the call's result. Throws IO::FcntlError (error, fd).
int fcntl(int fd, int cmd, long arg = 0);

// Writes all of `text` to `fd` (retrying interrupted and short writes).
// Throws IO::FileWriteError (length = text's size, error).
void print(int fd, std::string_view text);

// rename(2). Throws IO::RenameError (error, path = old path, newpath).
void rename(const std::string& old_path, const std::string& new_path);

// lseek(2). Returns the new position. Throws IO::FileSeekError (fd, error,
// whence, position).
off_t seek(int fd, off_t position, int whence);

// The status of `path` (links followed) or of `fd`. Throws IO::StatError
// (error, and path only for a path).
struct stat stat(const std::string& path);
struct stat stat(int fd);

// Writes `length` bytes of `buffer` starting at `offset` (a negative offset
// counts from the end; default: the whole buffer, or the rest from `offset`),
// in one write(2) that is retried while it is interrupted by a signal (unless
// _SYSWRITE_FAIL_EINTR). Returns the bytes written (possibly fewer).
// Throws Exception::InvalidParameter for an offset outside the buffer;
// IO::FileWriteError (error, length = the bytes that were to be written).
std::size_t syswrite_sigguard(int fd, std::string_view buffer, std::optional<std::size_t> length = std::nullopt,
                              std::optional<long> offset = std::nullopt);
// The same, without retrying an interrupted write.
std::size_t syswrite(int fd, std::string_view buffer, std::optional<std::size_t> length = std::nullopt,
                     std::optional<long> offset = std::nullopt);

// Writes the whole of `buffer` to `fd` with repeated syswrite_sigguard calls.
// For a blocking descriptor; a non-blocking one that would block throws
// (error EAGAIN). Throws IO::FileWriteError (error, length = the bytes still
// to be written; a write of 0 bytes gives error EIO).
void syswrite_all(int fd, std::string_view buffer);

// Writes the whole of `buffer`, continuing after short writes and
// interrupted ones. False when a write fails (errno tells why) or writes
// nothing. Never throws.
bool write_all_or_false(int fd, std::string_view buffer) noexcept;
// The same through send(2) with MSG_NOSIGNAL, for sockets: a peer that
// stopped reading is a false result (EPIPE), never a SIGPIPE.
bool send_all_or_false(int fd, std::string_view buffer) noexcept;

// Reads up to `length` bytes from `fd` in one read(2), retried while it is
// interrupted by a signal. Without `offset` the bytes replace `buffer`; with
// one (negative: from the end) they are placed there, the buffer padded with
// NULs when it is shorter, and it ends after them. Returns the bytes read
// (0 at end of file). Throws Exception::InvalidParameter for a negative
// offset before the buffer's start; IO::FileReadError (error, length).
std::size_t sysread_sigguard(int fd, std::string& buffer, std::size_t length,
                             std::optional<long> offset = std::nullopt);

// truncate(2) / ftruncate(2). Throws IO::FileTruncateError (error, length,
// and path for a path).
void truncate(const std::string& path, off_t length);
void truncate(int fd, off_t length);

// Removes `path`. Returns 1 when it was removed, 0 when it did not exist.
// Throws IO::UnlinkError (error, path) for any other error.
int unlink_if_exists(const std::string& path);

}  // namespace Orvane::Autodie
