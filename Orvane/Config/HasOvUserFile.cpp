#include "Orvane/Config/HasOvUserFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Orvane/ConfigFiles.hpp"
#include "Orvane/ErrnoGuard.hpp"

namespace Orvane::Config::HasOvUserFile {

namespace {

bool non_empty_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

}  // namespace

bool has_ovuser_file(std::string_view user) {
    ErrnoGuard keep;
    const auto file = ConfigFiles::orvane_user_file(user);
    return file && non_empty_file(*file);
}

bool has_readable_ovuser_file(std::string_view user) {
    ErrnoGuard keep;
    const auto file = ConfigFiles::orvane_user_file(user);
    return file && non_empty_file(*file) && ::faccessat(AT_FDCWD, file->c_str(), R_OK, AT_EACCESS) == 0;
}

}  // namespace Orvane::Config::HasOvUserFile
