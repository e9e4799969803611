// Orvane::Rand: files with random names.
#pragma once

#include <string>
#include <string_view>

#include "Orvane/FileUtils/Fd.hpp"

namespace Orvane::Rand {

// A new file beside `path`: in the same directory, named after the path's
// own name with a dot and random letters and digits (Orvane::Rand::Get)
// appended, created with
// O_EXCL, O_NOFOLLOW and close-on-exec, mode 0600. Gives its path and open
// descriptor (read and write). Throws Exception::IO::FileCreateError naming
// the path and the error when no file can be made, and as
// Rand::Get::getranddata.
struct TmpFile {
    std::string path;
    FileUtils::Fd fd;
};
TmpFile get_tmp_file_by_name(std::string_view path);

}  // namespace Orvane::Rand
