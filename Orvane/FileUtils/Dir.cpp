#include "Orvane/FileUtils/Dir.hpp"

#include <dirent.h>

#include <cerrno>
#include <cstring>

#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Exception.hpp"

namespace Orvane::FileUtils::Dir {

namespace {

// Walks the entries of `dir`; `visit` returns false to stop. Nothing when
// the directory is missing and `missing_ok`.
template <class Visit>
bool walk(const std::string& dir, bool missing_ok, Visit visit) {
    ErrnoGuard keep;
    DIR* d = ::opendir(dir.c_str());  // glibc opens it close-on-exec
    if (!d) {
        if (missing_ok && errno == ENOENT) return false;
        throw Exception::IO::DirectoryOpenError({{"path", dir}, {"error", errno}});
    }
    int err = 0;
    while (true) {
        errno = 0;
        const struct dirent* e = ::readdir(d);
        if (!e) {
            err = errno;
            break;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (!visit(e->d_name)) break;
    }
    const int closed = ::closedir(d);
    const int close_err = errno;
    if (err) throw Exception::IO::DirectoryReadError({{"path", dir}, {"error", err}});
    if (closed != 0) throw Exception::IO::DirectoryReadError({{"path", dir}, {"error", close_err}});
    return true;
}

}  // namespace

std::vector<std::string> get_directory_nodes(const std::string& dir) {
    std::vector<std::string> names;
    walk(dir, false, [&](const char* n) {
        names.emplace_back(n);
        return true;
    });
    return names;
}

std::optional<std::vector<std::string>> get_directory_nodes_if_exists(const std::string& dir) {
    std::vector<std::string> names;
    if (!walk(dir, true, [&](const char* n) {
            names.emplace_back(n);
            return true;
        }))
        return std::nullopt;
    return names;
}

bool directory_has_nodes(const std::string& dir) {
    bool any = false;
    walk(dir, false, [&](const char*) { return !(any = true); });
    return any;
}

std::optional<bool> directory_has_nodes_if_exists(const std::string& dir) {
    bool any = false;
    if (!walk(dir, true, [&](const char*) { return !(any = true); })) return std::nullopt;
    return any;
}

}  // namespace Orvane::FileUtils::Dir
