/*
 * Builds a path below a home directory one component at a time, checking each before going deeper.
 */
#include "Orvane/SafeDir.hpp"

#include <sys/stat.h>

#include "Orvane/Exception.hpp"
#include "Orvane/Paths.hpp"

namespace Orvane::SafeDir {

std::string safedir(std::string_view dir, const std::string& home) {
    // A NUL would end the C string early, so lstat would check a shorter path than the one
    // returned.
    if (dir.find('\0') != std::string_view::npos || (!dir.empty() && dir.front() == '/'))
        throw Exception::InvalidParameter("“[_1]” is not a directory below the home directory.", {std::string(dir)});
    std::string path = home;
    std::size_t start = 0;
    // After the last part, start is one past the size, which ends the loop.
    while (start <= dir.size()) {
        auto end = dir.find('/', start);
        if (end == std::string_view::npos) end = dir.size();
        std::string_view part = dir.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..")
            throw Exception::InvalidParameter("“[_1]” is not a directory below the home directory.",
                                              {std::string(dir)});
        path += "/" + std::string(part);
        struct stat st {};
        // lstat looks at the link itself, not its target. Components that do not exist yet pass.
        if (::lstat(Paths::resolve(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            throw Exception::InvalidParameter("“[_1]” is not a directory below the home directory.",
                                              {std::string(dir)});
    }
    return path;
}

}  // namespace Orvane::SafeDir
