/*
 * Resolves a path one component at a time, keeping a resolved prefix and a queue of components
 * still to visit. An ordinary component moves to the prefix; a link's target is split and put at
 * the front of the queue, so links inside targets are resolved by the same loop. “..” is applied
 * to the prefix only when its turn comes, after the links before it have been replaced.
 */
#include "Orvane/Readlink.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string_view>

namespace Orvane::Exception::IO {
// The order of the pushes sets the placeholders: the path is [_1] and the owner [_2].
std::string UntrustedSymlinkError::fields_phrase(Args& args) const {
    args.push_back(get("path"));
    args.push_back(get("owner"));
    return "The system refuses to follow the symbolic link “[_1]” because user [_2] owns it.";
}
}  // namespace Orvane::Exception::IO

namespace Orvane::Readlink {

namespace {

// Puts the parts of text ahead of what is already waiting, in their own order. Empty parts are
// skipped, so “//a///b/” gives “a” and “b”.
void push_components(std::deque<std::string>& pending, std::string_view text) {
    std::deque<std::string> parts;
    std::size_t i = 0;
    while (i <= text.size()) {
        const std::size_t slash = text.find('/', i);
        const std::size_t end = slash == std::string_view::npos ? text.size() : slash;
        if (end > i) parts.emplace_back(text.substr(i, end - i));
        if (slash == std::string_view::npos) break;
        i = slash + 1;
    }
    pending.insert(pending.begin(), parts.begin(), parts.end());
}

std::string join(const std::string& base, const std::string& comp) {
    if (base.empty()) return comp;
    if (base == "/") return "/" + comp;
    return base + "/" + comp;
}

// Applies one “..”: “a/b” becomes “a”, “a” becomes empty, “/a” becomes “/”, and “/” stays. A
// relative prefix that is empty or already ends in “..” has nothing to remove, so it grows
// instead: “..” becomes “../..”.
void drop_last(std::string& resolved) {
    if (resolved.empty() || resolved == ".." ||
        (resolved.size() >= 3 && resolved.compare(resolved.size() - 3, 3, "/..") == 0)) {
        resolved = join(resolved, "..");
        return;
    }
    if (resolved == "/") return;
    const auto slash = resolved.rfind('/');
    if (slash == std::string::npos) resolved.clear();
    else if (slash == 0) resolved = "/";
    else resolved.erase(slash);
}

}  // namespace

// For “/a/b/../c” where b links to “/x/y”, the prefix restarts at “/” and the queue becomes x, y,
// .., c, giving “/x/c”; cutting “b/..” out of the text would have given “/a/c”.
std::string deep(const std::string& path, const DeepOptions& options) {
    // A NUL would cut the path short in the system calls, which take C strings.
    if (path.empty() || path.find('\0') != std::string::npos)
        throw Exception::InvalidParameter({{"name", "path"}, {"value", path}});
    const uid_t euid = ::geteuid();
    std::string resolved = path[0] == '/' ? "/" : "";
    std::deque<std::string> pending;
    push_components(pending, path);
    int links = 0;
    while (!pending.empty()) {
        std::string comp = std::move(pending.front());
        pending.pop_front();
        if (comp == ".") continue;
        if (comp == "..") {
            drop_last(resolved);
            continue;
        }
        const std::string candidate = join(resolved, comp);
        struct stat st {};
        // lstat describes the link itself, so the type and owner checked below are the link's and
        // not its target's.
        if (::lstat(candidate.c_str(), &st) != 0) {
            // Nothing more exists to resolve: keep the rest as written.
            resolved = candidate;
            // These components are joined without interpretation, so a “..” among them stays in
            // the result.
            for (const auto& rest : pending) resolved = join(resolved, rest);
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            resolved = candidate;
            continue;
        }
        if (options.trusted_links_only && st.st_uid != 0 && st.st_uid != euid)
            throw Exception::IO::UntrustedSymlinkError({{"path", candidate}, {"owner", st.st_uid}});
        // Counts links over the whole path, not per component: 40 are followed and the 41st
        // throws.
        if (++links > MAX_LINKS) throw Exception::IO::SymlinkReadError({{"path", path}, {"error", ELOOP}});
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256), '\0');
        while (true) {
            const ssize_t n = ::readlink(candidate.c_str(), target.data(), target.size());
            if (n < 0) throw Exception::IO::SymlinkReadError({{"path", candidate}, {"error", errno}});
            // readlink does not report truncation, so a full buffer is doubled and read again. A
            // target of 5 bytes with st_size 5 fills the first buffer and is accepted on the
            // second call with 10. Links that report size 0 start at 256.
            if (static_cast<std::size_t>(n) < target.size()) {
                target.resize(static_cast<std::size_t>(n));
                break;
            }
            target.resize(target.size() * 2);
        }
        // A relative target continues from the directory holding the link, which resolved still
        // names because candidate was not stored in it.
        if (!target.empty() && target[0] == '/') resolved = "/";
        push_components(pending, target);
    }
    // Happens when everything cancelled out, as in “a/..”.
    if (resolved.empty()) resolved = ".";
    return resolved;
}

}  // namespace Orvane::Readlink
