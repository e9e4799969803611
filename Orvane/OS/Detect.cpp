/*
 * Finds out the identity of the operating system, preferring a symbolic link whose target text
 * holds the last result over parsing the release file. get_os_info decides whether the link may be
 * used, and otherwise parses the file and, as superuser, writes the link anew. Both ways pass
 * through check(), so an identity that is returned has a distro and three numbers. The link
 * helpers and remove_links keep errno as it was and ignore failures, since a lost link only costs
 * another parse.
 */
#include "Orvane/OS/Detect.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/LoadFile.hpp"
#include "Orvane/Paths.hpp"

namespace Orvane::OS::Detect {
namespace {

constexpr mode_t CACHE_DIR_MODE = 0711;
constexpr char SEPARATOR = '|';

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The value of an os-release line: cut at its first white space, one quote
// (double or single) stripped at either end.
std::string release_value(std::string_view v) {
    while (!v.empty() && is_blank(v.front())) v.remove_prefix(1);
    // Cutting comes before the quotes are stripped, so "12 (bookworm)" in quotes first becomes a
    // 12 with only its opening quote. The two ends are therefore stripped independently.
    auto ws = v.find_first_of(" \t\r\n");
    if (ws != std::string_view::npos) v = v.substr(0, ws);
    if (!v.empty() && (v.front() == '"' || v.front() == '\'')) v.remove_prefix(1);
    if (!v.empty() && (v.back() == '"' || v.back() == '\'')) v.remove_suffix(1);
    return std::string(v);
}

// Gives one to four parts and drops what follows the fourth: "22.04" gives "22" and "04", and
// "1.2.3.4.5" gives "1" to "4". An empty text gives one empty part, which parse_release treats as
// missing.
std::vector<std::string> split_version(std::string_view v) {
    std::vector<std::string> parts;
    while (parts.size() < 4) {
        auto dot = v.find('.');
        parts.emplace_back(v.substr(0, dot));
        if (dot == std::string_view::npos) break;
        v = v.substr(dot + 1);
    }
    return parts;
}

[[noreturn]] void incomplete(const Identity& id) {
    throw Exception::Generic(
        "The system could not determine the operating system’s identity (distro “[_1]”, major “[_2]”, minor “[_3]”, "
        "build “[_4]”).",
        {id.distro, id.major, id.minor, id.build});
}

// A separator inside a value would shift the fields when the link is read back, so it is refused.
// The os field may be empty.
void check(const Identity& id) {
    for (const auto* v : {&id.os, &id.distro, &id.major, &id.minor, &id.build})
        if (v->find(SEPARATOR) != std::string::npos) incomplete(id);
    if (id.distro.empty() || id.major.empty() || id.minor.empty() || id.build.empty()) incomplete(id);
}

std::optional<Identity> from_link(const std::string& link) {
    ErrnoGuard keep;
    char buf[512];
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
    // readlink adds no terminator and cuts a long target silently, so a result that fills the
    // whole buffer may be incomplete and is not used.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return std::nullopt;
    const std::string target(buf, static_cast<std::size_t>(n));
    std::vector<std::string> parts;
    std::string_view rest = target;
    for (;;) {
        auto bar = rest.find(SEPARATOR);
        parts.emplace_back(rest.substr(0, bar));
        if (bar == std::string_view::npos) break;
        rest = rest.substr(bar + 1);
    }
    if (parts.size() != 5) return std::nullopt;
    Identity id{parts[0], parts[1], parts[2], parts[3], parts[4]};
    // A link with bad contents counts as no link, and the caller goes on to the release file.
    try {
        check(id);
    } catch (...) {
        return std::nullopt;
    }
    return id;
}

void write_link(const Identity& id) {
    ErrnoGuard keep;
    const std::string dir = Paths::resolve(CACHE_DIR);
    // The umask may have removed bits from mkdir's mode, so chmod sets them. A directory that
    // already existed keeps its mode.
    if (::mkdir(dir.c_str(), CACHE_DIR_MODE) == 0) ::chmod(dir.c_str(), CACHE_DIR_MODE);
    const std::string link = Paths::resolve(CACHE_LINK);
    const std::string target = id.os + SEPARATOR + id.distro + SEPARATOR + id.major + SEPARATOR + id.minor +
                               SEPARATOR + id.build;
    // The link is made under a name holding the process ID and then renamed over the old one, so
    // readers see the old link or the new one and never a gap.
    const std::string tmp = link + ".tmp." + std::to_string(::getpid());
    ::unlink(tmp.c_str());
    if (::symlink(target.c_str(), tmp.c_str()) != 0) return;
    if (::rename(tmp.c_str(), link.c_str()) != 0) ::unlink(tmp.c_str());
}

// lstat looks at the link itself. The cache link's target is plain text and not a path to a file,
// so stat would report it as missing.
bool lexists(const std::string& path, struct stat* st = nullptr) {
    struct stat s {};
    const bool ok = ::lstat(path.c_str(), &s) == 0;
    if (ok && st) *st = s;
    return ok;
}

}  // namespace

Identity parse_release(std::string_view text, bool derived) {
    std::optional<std::string> id, version_id, version;
    while (!text.empty() && !(id && version_id && version)) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = line.substr(0, eq);
        while (!key.empty() && is_blank(key.back())) key.remove_suffix(1);
        while (!key.empty() && is_blank(key.front())) key.remove_prefix(1);
        const std::string value = release_value(line.substr(eq + 1));
        // The first occurrence of a key wins, which lets the loop stop once the three are found.
        if (key == "ID" && !id) id = value;
        else if (key == "VERSION_ID" && !version_id) version_id = value;
        else if (key == "VERSION" && !version) version = value;
    }
    Identity out;
    out.os = std::string(KERNEL_NAME);
    out.distro = id.value_or("");
    if (derived) out.distro = std::string(DERIVED_DISTRO);
    const auto from_id = split_version(version_id.value_or(""));
    const auto from_version = split_version(version.value_or(""));
    // VERSION_ID has precedence and VERSION fills the gaps. With "12" and "12.5 (bookworm)" the
    // major is 12, the minor 5 comes from VERSION, and the build becomes "0".
    auto part = [&](std::size_t i) {
        if (i < from_id.size() && !from_id[i].empty()) return from_id[i];
        if (i < from_version.size() && !from_version[i].empty()) return from_version[i];
        return std::string();
    };
    out.major = part(0);
    out.minor = part(1);
    out.build = part(2);
    // Without a major number nothing is filled in, so check() throws rather than letting an
    // identity of zeros through.
    if (!out.major.empty()) {
        if (out.minor.empty()) out.minor = "0";
        if (out.build.empty()) out.build = "0";
    }
    check(out);
    return out;
}

Identity get_os_info(std::string_view confirmation) {
    if (confirmation != CONFIRMATION)
        throw Exception::InvalidParameter("The release-file reader is only called by the operating-system facade.");
    const std::string link = Paths::resolve(CACHE_LINK);
    const std::string release = Paths::resolve(RELEASE_FILE);
    struct stat link_st {};
    if (lexists(link, &link_st)) {
        struct stat rel_st {};
        // The comparison is strict: with equal times the file may have changed after the link was
        // made, so it is parsed. The override link only keeps the cache link in use; its own
        // target is not read.
        const bool use = lexists(Paths::resolve(OVERRIDE_LINK)) || ::stat(release.c_str(), &rel_st) != 0 ||
                         rel_st.st_mtime < link_st.st_mtime;
        if (use)
            if (auto id = from_link(link)) return *id;
    }
    // A missing file reads as empty text, for which parse_release throws.
    auto text = LoadFile::load_if_exists(release);
    struct stat marker {};
    Identity id = parse_release(text.value_or(""), ::stat(Paths::resolve(DERIVED_MARKER_FILE).c_str(), &marker) == 0);
    if (::geteuid() == 0) write_link(id);
    return id;
}

void remove_links() {
    ErrnoGuard keep;
    ::unlink(Paths::resolve(CACHE_LINK).c_str());
    ::unlink(Paths::resolve(OVERRIDE_LINK).c_str());
}

}  // namespace Orvane::OS::Detect
