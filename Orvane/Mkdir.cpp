#include "Orvane/Mkdir.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "Orvane/Exception.hpp"
#include "Orvane/Umask.hpp"

namespace Orvane::Mkdir {

namespace {

bool is_dir(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode); }

// 0 when the mode is right, -1 when it was changed.
int adjust_mode(const std::string& path, const struct stat& st, std::optional<mode_t> mode) {
    if (!mode || (st.st_mode & 07777) == (*mode & 07777)) return 0;
    if (::chmod(path.c_str(), *mode & 07777) != 0)
        throw Exception::IO::ChmodError({{"path", path}, {"error", errno}, {"mode", *mode}});
    return -1;
}

// Makes one directory; true when made, false when someone else made it.
bool make_one(const std::string& path, std::optional<mode_t> mode) {
    if (::mkdir(path.c_str(), mode ? (*mode & 07777) : 0777) == 0) {
        // mkdir ignores set-id and sticky bits on some systems.
        if (mode && (*mode & 07000)) ::chmod(path.c_str(), *mode & 07777);
        return true;
    }
    const int err = errno;
    struct stat st {};
    if (err == EEXIST && is_dir(path, st)) {
        adjust_mode(path, st, mode);
        return false;
    }
    throw Exception::IO::DirectoryCreateError(
        {{"path", path}, {"mode", mode ? nlohmann::json(*mode) : nlohmann::json()}, {"error", err}});
}

}  // namespace

int ensure_directory_existence_and_mode(const std::string& path, std::optional<mode_t> mode) {
    struct stat st {};
    if (is_dir(path, st)) return adjust_mode(path, st, mode);
    std::optional<Umask> no_umask;
    if (mode) no_umask.emplace(0);

    // The missing directories, from the top down.
    std::vector<std::string> missing{path};
    std::string p = path;
    while (true) {
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        const auto slash = p.rfind('/');
        if (slash == std::string::npos || slash == 0) break;
        p.erase(slash);
        if (is_dir(p, st)) break;
        missing.push_back(p);
    }
    int made = 0;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (make_one(*it, mode)) ++made;
    return made;
}

}  // namespace Orvane::Mkdir
