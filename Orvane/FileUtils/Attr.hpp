// Orvane::FileUtils::Attr: the inode flags of a file that explain why it
// cannot be written (immutable, append-only), for error messages.
#pragma once

#include <string>

namespace Orvane::FileUtils::Attr {

// The flags of interest. Both are false when they cannot be read (missing
// file, a file system without inode flags, a special file).
struct Attributes {
    bool IMMUTABLE = false;
    bool APPEND_ONLY = false;
};

// The attributes of the file at `path` (links followed). Only regular files
// and directories are opened to read them, so a planted FIFO or device never
// blocks or wakes. Never throws; keeps errno.
Attributes get_file_or_fh_attributes(const std::string& path) noexcept;

// The attributes of the file open on descriptor `fd`. Never throws; keeps errno.
Attributes get_file_or_fh_attributes(int fd) noexcept;

}  // namespace Orvane::FileUtils::Attr
