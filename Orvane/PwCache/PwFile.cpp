#include "Orvane/PwCache/PwFile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "Orvane/PwCache/Find.hpp"

namespace Orvane::PwCache::PwFile {

std::vector<std::string> get_line_from_pwfile(const std::string& path, std::string_view key, int case_flag) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {};
    auto fields = Find::field_with_value_in_pw_file(fd, 0, key, case_flag);
    ::close(fd);
    return fields;
}

std::optional<std::string> get_keyvalue_from_pwfile(const std::string& path, std::size_t position,
                                                    std::string_view key) {
    auto fields = get_line_from_pwfile(path, key);
    if (fields.empty()) return std::nullopt;
    if (position >= fields.size()) return std::string();
    return fields[position];
}

}  // namespace Orvane::PwCache::PwFile
