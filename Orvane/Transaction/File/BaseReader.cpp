/*
 * Takes the modification time from the open descriptor, not the path, so a rename cannot switch
 * the answer to another file.
 */
#include "Orvane/Transaction/File/BaseReader.hpp"

#include <sys/stat.h>

#include "Orvane/ErrnoGuard.hpp"

namespace Orvane::Transaction::File {

std::optional<time_t> BaseReader::get_mtime() const noexcept {
    ErrnoGuard keep;
    struct stat st {};
    if (!fh_ || ::fstat(fh_.get(), &st) != 0) return std::nullopt;
    return st.st_mtime;
}

}  // namespace Orvane::Transaction::File
