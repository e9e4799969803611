/*
 * Puts content under a path in one step by filling a temporary file in the same directory and then
 * linking or renaming it. The public writers choose options and the final step, and
 * write_through_temp does the rest: resolve, create, write, call the hook, install. Once the
 * temporary file exists, a guard owns its name, so an exception on the way removes it. write_fh
 * stays outside this path: it changes an open file in place and shares only the write loop.
 */
#include "Orvane/FileUtils/Write.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

#include "Orvane/Debug.hpp"
#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Open.hpp"
#include "Orvane/Readlink.hpp"

namespace Orvane::FileUtils::Write {

namespace {

constexpr std::size_t NAME_MAX_BYTES = 255;
constexpr std::string_view TMP_PREFIX = ".tmp.";

}  // namespace

// Five random bytes become ten lower-case hex digits, high half first: 0xaf gives "af".
// remove_stale_temporary_files takes the token length from here, so a change of size carries over
// to its matching.
std::string temporary_token() {
    unsigned char bytes[5];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got < sizeof bytes) {
        // No random source: fall back on time and pid, still unique enough
        // with O_EXCL retries.
        const unsigned long long v = static_cast<unsigned long long>(::getpid()) * 2654435761ULL ^
                                     static_cast<unsigned long long>(::time(nullptr)) ^
                                     reinterpret_cast<std::uintptr_t>(&got);
        for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(v >> (8 * i));
    }
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

namespace {

std::string identity_text() {
    std::string text = "euid " + std::to_string(::geteuid()) + ", egid " + std::to_string(::getegid());
    const int n = ::getgroups(0, nullptr);
    if (n > 0) {
        std::vector<gid_t> groups(static_cast<std::size_t>(n));
        if (::getgroups(n, groups.data()) == n) {
            text += ", groups";
            for (gid_t g : groups) text += " " + std::to_string(g);
        }
    }
    return text;
}

// Resolves the path as write()/overwrite() use it.
std::string target_path(const std::string& path) {
    // c_str() ends at the first NUL, so such a path would name a different file in the system
    // calls.
    if (path.empty() || path.find('\0') != std::string::npos)
        throw Exception::InvalidParameter({{"name", "path"}, {"value", path}});
    // Root has the path resolved with the link check even when its last component is no link,
    // since the check also covers the directories before it.
    if (::geteuid() == 0) return Readlink::deep(path, {.trusted_links_only = true});
    struct stat st {};
    // rename() would replace the link itself, so a link is followed first. A path that does not
    // exist is returned as given.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return Readlink::deep(path);
    return path;
}

// Removes the temporary file unless dismissed.
class TempGuard {
public:
    explicit TempGuard(std::string path) : path_(std::move(path)) {}
    ~TempGuard() {
        if (!path_.empty()) {
            ErrnoGuard keep;
            ::unlink(path_.c_str());
        }
    }
    void dismiss() { path_.clear(); }
    TempGuard(const TempGuard&) = delete;
    TempGuard& operator=(const TempGuard&) = delete;

private:
    std::string path_;
};

// link() fails with EEXIST when the target exists, which gives write() its create-only rule;
// rename() replaces the target.
enum class Install { link, rename };

Fd write_through_temp(const std::string& given, std::string_view content, const Options& options,
                      Install how) {
    const std::string path = target_path(given);
    const mode_t perms = options.permissions.value_or(DEFAULT_PERMISSIONS) & 0777;

    Fd fd;
    std::string tmp;
    int err = 0;
    for (int attempt = 0; attempt < MAX_TMPFILE_CREATE_ATTEMPTS; ++attempt) {
        tmp = temporary_name(path, temporary_token());
        fd.reset(Open::sysopen_with_real_perms(tmp, O_WRONLY | O_CREAT | O_EXCL, perms));
        if (fd) break;
        err = errno;
        // Only a taken name is cured by a new token; other errors end the loop at once.
        if (err != EEXIST)
            throw Exception::IO::FileCreateError({{"path", tmp}, {"error", err}, {"permissions", perms}});
    }
    if (!fd) {
        throw Exception::Generic::raw<Exception::Generic>(
            "The system failed to create a temporary file for “" + path + "” after " +
                std::to_string(MAX_TMPFILE_CREATE_ATTEMPTS) + " attempts (" + identity_text() +
                "; last attempt “" + tmp + "”): " + std::strerror(err),
            {{"path", path}, {"error", err}});
    }
    // Made only after the open succeeded: before that, the name could belong to another process's
    // file, which must not be removed.
    TempGuard guard(tmp);
    write_all(fd.get(), content, tmp);
    // The hook runs while the new file has only its temporary name, so owner and mode are final
    // before readers can open it at the target.
    if (options.before_installation) options.before_installation(fd.get());
    if (how == Install::link) {
        if (::link(tmp.c_str(), path.c_str()) != 0)
            throw Exception::IO::LinkError({{"path", tmp}, {"target", path}, {"error", errno}});
        // The temporary name goes with the guard.
    } else {
        if (::rename(tmp.c_str(), path.c_str()) != 0)
            throw Exception::IO::RenameError({{"path", tmp}, {"target", path}, {"error", errno}});
        // After the rename the temporary name is free again; an unlink could hit a file that
        // someone else has since created under it.
        guard.dismiss();
    }
    return fd;
}

}  // namespace

std::size_t remove_stale_temporary_files(const std::string& path, std::time_t max_age) {
    ErrnoGuard keep;
    // Zeros stand in for the token: for "/d/a.txt" the model is ".tmp.0000000000.a.txt", with the
    // random part at positions 5 to 14.
    const std::string pattern = temporary_name(path, std::string(temporary_token().size(), '0'));
    const auto slash = pattern.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
    const std::string model = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    const std::size_t random_at = TMP_PREFIX.size(), random_end = random_at + temporary_token().size();
    const auto matches = [&](std::string_view name) {
        if (name.size() != model.size() || name.substr(0, random_at) != model.substr(0, random_at) ||
            name.substr(random_end) != model.substr(random_end))
            return false;
        for (std::size_t i = random_at; i < random_end; ++i)
            if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
        return true;
    };
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return 0;
    // On success the stream owns dfd and closedir() closes it; the number stays usable for
    // fstatat() and unlinkat() until then.
    DIR* d = ::fdopendir(dfd);
    if (!d) {
        ::close(dfd);
        return 0;
    }
    const std::time_t now = ::time(nullptr);
    std::size_t removed = 0;
    while (const dirent* e = ::readdir(d)) {
        if (!matches(e->d_name)) continue;
        struct stat st {};
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        // Only strictly older files go: with a limit of 3600, a file aged 3600 seconds stays and
        // one aged 3601 is removed.
        if (now - st.st_mtime <= max_age) continue;
        if (::unlinkat(dfd, e->d_name, 0) == 0) ++removed;
    }
    ::closedir(d);
    return removed;
}

// With a ten-character token the prefix takes 16 bytes, which leaves 239 for the last component: a
// 250-byte name loses its final 11 bytes. The directory part does not count towards the limit.
std::string temporary_name(const std::string& path, std::string_view random) {
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string prefix = std::string(TMP_PREFIX) + std::string(random) + ".";
    if (prefix.size() > NAME_MAX_BYTES) prefix.resize(NAME_MAX_BYTES);
    if (prefix.size() + base.size() > NAME_MAX_BYTES) base.resize(NAME_MAX_BYTES - prefix.size());
    return dir + prefix + base;
}

void write_all(int fd, std::string_view content, std::string_view path) {
    if (content.empty()) return;
    // An oversized file must fail with EFBIG, not end the process.
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    // The signal action is process-wide, so it is put back below before the throw, and only if
    // this call replaced it.
    const bool swapped = ::sigaction(SIGXFSZ, &ignore, &old) == 0;
    const char* p = content.data();
    std::size_t left = content.size();
    int err = 0;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A zero result sets no errno; treating it as a full disk keeps the loop from
            // spinning.
            err = n < 0 ? errno : ENOSPC;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (swapped) ::sigaction(SIGXFSZ, &old, nullptr);
    if (err != 0) {
        Exception::Fields fields{{"error", err}, {"length", content.size()}};
        if (!path.empty()) fields.emplace(fields.begin(), "path", std::string(path));
        throw Exception::IO::FileWriteError(std::move(fields));
    }
}

Fd write(const std::string& path, std::string_view content, mode_t permissions) {
    Options o;
    o.permissions = permissions;
    return write_through_temp(path, content, o, Install::link);
}

Fd write(const std::string& path, std::string_view content, const Options& options) {
    return write_through_temp(path, content, options, Install::link);
}

Fd overwrite(const std::string& path, std::string_view content, mode_t permissions) {
    Options o;
    o.permissions = permissions;
    return write_through_temp(path, content, o, Install::rename);
}

Fd overwrite(const std::string& path, std::string_view content, const Options& options) {
    return write_through_temp(path, content, options, Install::rename);
}

Fd overwrite_keeping_attributes(const std::string& path, std::string_view content) {
    Options opts;
    struct stat st {};
    // Bad paths skip stat() and reach overwrite(), which throws InvalidParameter for them. stat()
    // follows links, so the attributes come from the file that will be replaced, not from a link
    // to it.
    if (!path.empty() && path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0) {
        const mode_t perms = st.st_mode & 07777;
        opts.permissions = perms;
        if (::geteuid() == 0) {
            const uid_t uid = st.st_uid;
            const gid_t gid = st.st_gid;
            opts.before_installation = [uid, gid, perms](int fd) {
                // The owner comes first: changing it can clear the set-user-ID and set-group-ID
                // bits, which the fchmod() after it puts back.
                if (::fchown(fd, uid, gid) != 0)
                    throw Exception::IO::ChownError({{"error", errno}, {"uid", uid}, {"gid", gid}});
                if (::fchmod(fd, perms) != 0) throw Exception::IO::ChmodError({{"error", errno}, {"mode", perms}});
            };
        } else if (perms & 07000) {
            // The temporary file is created with the mode masked to 0777, so the special bits need
            // this extra step: 02664 starts out as 0664.
            opts.before_installation = [perms](int fd) {
                if (::fchmod(fd, perms) != 0) throw Exception::IO::ChmodError({{"error", errno}, {"mode", perms}});
            };
        }
    } else {
        // The umask can only be read by setting it, so the second call restores it. With 0022 the
        // new file gets 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        opts.permissions = 0666 & ~mask;
    }
    return overwrite(path, content, opts);
}

bool overwrite_no_exceptions(const std::string& path, std::string_view content, const Options& options) noexcept {
    try {
        overwrite(path, content, options);
        return true;
    } catch (const std::exception& e) {
        ErrnoGuard keep;
        Debug::log_warn(Exception::get_string(e));
    } catch (...) {
        ErrnoGuard keep;
        Debug::log_warn("The system failed to write “" + path + "”.");
    }
    return false;
}

bool overwrite_no_exceptions(const std::string& path, std::string_view content, mode_t permissions) noexcept {
    Options o;
    o.permissions = permissions;
    return overwrite_no_exceptions(path, content, o);
}

void write_fh(int fd, std::string_view content) {
    if (::lseek(fd, 0, SEEK_SET) < 0)
        throw Exception::IO::FileSeekError({{"error", errno}, {"offset", 0}, {"whence", "SEEK_SET"}});
    write_all(fd, content);
    // The offset after the write marks the new end: 40 bytes written over an old 100 leave it at
    // 40, and the cut drops the other 60. Empty content cuts the file to zero.
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end < 0) throw Exception::IO::FileSeekError({{"error", errno}, {"offset", 0}, {"whence", "SEEK_CUR"}});
    if (::ftruncate(fd, end) != 0) throw Exception::IO::FileTruncateError(Exception::Fields{{"error", errno}});
}

}  // namespace Orvane::FileUtils::Write
