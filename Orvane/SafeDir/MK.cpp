/*
 * Creates a directory and its missing parents, answering with a count and errno instead of
 * exceptions. The main safemkdir squeezes slashes, resolves “..” in the text alone, returns early
 * when the target exists, and otherwise walks the prefixes from the top down. The text-mode
 * overload merely turns its string into a mode and calls the main one, and safemkdir_or_die turns
 * a result of 0 into an exception built from errno, so errno has to survive until the return.
 */
#include "Orvane/SafeDir/MK.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Orvane/Debug.hpp"
#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Fd.hpp"

namespace Orvane::SafeDir::MK {

namespace {

void warn(const std::string& text) {
    // Callers set or read errno around a warning, so logging must not disturb it.
    ErrnoGuard keep;
    Debug::log_warn(text);
}

// Sets the mode of an existing directory without following a link: 1 or 0.
int set_mode(const std::string& path, mode_t mode) {
    // O_NOFOLLOW refuses a link as the last component; links higher up in the path are still
    // followed.
    FileUtils::Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // The umask does not apply to fchmod, so an existing directory gets exactly these bits, while
    // a new one gets them less the umask.
    if (!fd || ::fchmod(fd.get(), mode & 07777) != 0) return 0;
    return 1;
}

bool has_parent_component(const std::string& p) {
    return p == ".." || p.find("/../") != std::string::npos || p.rfind("../", 0) == 0 ||
           (p.size() >= 3 && p.compare(p.size() - 3, 3, "/..") == 0);
}

}  // namespace

int safemkdir(const std::string& given, std::optional<mode_t> mode, std::vector<std::string>* created) {
    if (given.empty() || given.find('\0') != std::string::npos) {
        warn("safemkdir: refusing an empty path or one with a NUL byte.");
        errno = EINVAL;
        return 0;
    }
    // Squeeze runs of '/'.
    std::string path;
    for (char c : given)
        if (!(c == '/' && !path.empty() && path.back() == '/')) path += c;
    const bool absolute = path.front() == '/';
    // Both name directories that exist already, and “..” must be answered before the resolver,
    // which would refuse it as climbing too high.
    if (path == "." || path == "..") return mode ? set_mode(path, *mode) : 1;
    if (path.rfind("./", 0) == 0) path.erase(0, 2);

    if (has_parent_component(path)) {
        warn("safemkdir: the path “" + path + "” climbs with “..”; resolving it.");
        std::vector<std::string> parts;
        std::size_t i = 0;
        while (i <= path.size()) {
            // For the last component find gives npos, which min cuts to the size; i then becomes
            // size + 1 and the loop ends.
            const std::size_t slash = std::min(path.find('/', i), path.size());
            const std::string comp = path.substr(i, slash - i);
            i = slash + 1;
            if (comp.empty() || comp == ".") continue;
            if (comp == "..") {
                if (parts.empty()) {
                    warn("safemkdir: “" + given + "” climbs above its first component.");
                    errno = EINVAL;
                    return 0;
                }
                parts.pop_back();
                continue;
            }
            // “.” and “..” are dealt with above, so this refuses names of three or more dots.
            if (comp.find_first_not_of('.') == std::string::npos) {
                warn("safemkdir: refusing the component “" + comp + "” of “" + given + "”.");
                errno = EINVAL;
                return 0;
            }
            parts.push_back(comp);
        }
        if (parts.empty()) {
            warn("safemkdir: nothing is left of “" + given + "”.");
            errno = EINVAL;
            return 0;
        }
        path = absolute ? "" : parts.front();
        // “/a/b/../c” leaves the parts a and c and becomes “/a/c”; the relative “a/../b” becomes
        // “b”, without a leading slash.
        for (std::size_t k = absolute ? 0 : 1; k < parts.size(); ++k) path += "/" + parts[k];
        warn("safemkdir: using “" + path + "”.");
    }
    if (path.size() > 1 && path.back() == '/') path.pop_back();

    struct stat st {};
    // stat follows links, so a link to a directory passes as one; with a mode given, set_mode then
    // refuses that link and the result is 0.
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return mode ? set_mode(path, *mode) : 1;
        warn("safemkdir: “" + path + "” exists and is not a directory.");
        errno = ENOTDIR;
        return 0;
    }

    std::vector<std::string> prefixes;
    // Starting at 1 keeps the leading slash from giving an empty prefix: “/a/b” yields “/a” and
    // “/a/b”.
    for (std::size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/') prefixes.push_back(path.substr(0, i));
    if (prefixes.size() > MAX_COMPONENTS) {
        warn("safemkdir: “" + path.substr(0, 200) + "…” has more than 100 components.");
        errno = ENAMETOOLONG;
        return 0;
    }
    int made = 0;
    for (const auto& prefix : prefixes) {
        if (::stat(prefix.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) continue;
            warn("safemkdir: “" + prefix + "” on the way to “" + path + "” is not a directory.");
            errno = ENOTDIR;
            break;
        }
        if (::mkdir(prefix.c_str(), mode.value_or(DEFAULT_PERMISSIONS) & 07777) != 0) {
            // Another process may make the directory between the stat and the mkdir; it is
            // accepted, but not listed in `created`.
            if (errno == EEXIST && ::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
            warn("safemkdir: the system failed to make “" + prefix + "”: " + std::strerror(errno));
            // Directories made before the failure stay on disk and in `created`, even though the
            // result is 0.
            return 0;
        }
        if (created) created->push_back(prefix);
        ++made;
    }
    return made;
}

int safemkdir(const std::string& path, std::string_view mode, std::vector<std::string>* created) {
    if (mode.empty()) return safemkdir(path, std::nullopt, created);
    if (mode.find_first_not_of("0123456789") != std::string_view::npos)
        return safemkdir(path, DEFAULT_PERMISSIONS, created);
    if (mode.front() == '0') {
        if (mode.size() < 3 || mode.find_first_not_of("01234567") != std::string_view::npos || mode.size() > 6)
            return safemkdir(path, DEFAULT_PERMISSIONS, created);
        return safemkdir(path, static_cast<mode_t>(std::stoul(std::string(mode), nullptr, 8)), created);
    }
    // At most six digits reach stoul, so it cannot overflow. A decimal “700” gives 700, which is
    // 01274 in octal, unlike “0700”.
    if (mode.size() > 6) return safemkdir(path, DEFAULT_PERMISSIONS, created);
    return safemkdir(path, static_cast<mode_t>(std::stoul(std::string(mode))), created);
}

int safemkdir_or_die(const std::string& path, std::optional<mode_t> mode, std::vector<std::string>* created) {
    const int r = safemkdir(path, mode, created);
    if (r == 0) throw Exception::IO::DirectoryCreateError({{"path", path}, {"error", errno ? errno : EINVAL}});
    return r;
}

}  // namespace Orvane::SafeDir::MK
