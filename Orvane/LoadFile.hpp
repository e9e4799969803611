// Orvane::LoadFile: whole-file reads into memory.
//
// Two families: the throwing one (load, load_if_exists, ...), which reports
// every failure but a missing file as an exception, and the quiet one
// (loadfile, ...), which gives nothing on any failure and leaves errno as the
// failed call set it. Every descriptor is opened close-on-exec and closed
// before the call returns. A moved std::string is the "reference to the
// text" of the older interface, so there are no separate *_r functions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Orvane/Exception.hpp"

namespace Orvane::Exception::IO {
// A file that had to exist does not (fields "path", "error" = ENOENT).
class FileNotFoundError : public FileOpenError {
    ORVANE_EXCEPTION_CLASS_BODY(FileNotFoundError, FileOpenError, "IO::FileNotFoundError")
protected:
    std::string operation() const override { return "find the file"; }
};
}  // namespace Orvane::Exception::IO

namespace Orvane::LoadFile {

// The text of `path` from byte `offset` on, `length` bytes at most (all when
// not given).
// Throws IO::FileNotFoundError when the file does not exist, IO::FileOpenError
// (path, error, mode) on other open errors, IO::FileSeekError (path, offset,
// whence, error) and IO::FileReadError (path, error).
std::string load(const std::string& path, std::size_t offset = 0,
                 std::optional<std::size_t> length = std::nullopt);

// As load, but nothing when the file does not exist or a directory on the way
// is not a directory (ENOENT, ENOTDIR).
std::optional<std::string> load_if_exists(const std::string& path, std::size_t offset = 0,
                                          std::optional<std::size_t> length = std::nullopt);

// As load_if_exists, opened without following a final symbolic link: a link
// gives nothing (ELOOP), even when its target exists.
std::optional<std::string> load_nofollow_if_exists(const std::string& path, std::size_t offset = 0,
                                                   std::optional<std::size_t> length = std::nullopt);

// Quiet reads: the text (or its lines, each with its newline) of `path`, or
// nothing when it cannot be opened or read. Never throw. Bytes are never
// translated, so loadbinfile is loadfile.
std::optional<std::string> loadfile(const std::string& path) noexcept;
std::optional<std::string> loadbinfile(const std::string& path) noexcept;
std::optional<std::vector<std::string>> loadfileasarrayref(const std::string& path) noexcept;

// Writes the text of `path` to descriptor `out` when the file can be read.
// Returns true when all of it was written. Never throws.
bool slurpfile(int out, const std::string& path) noexcept;

}  // namespace Orvane::LoadFile
