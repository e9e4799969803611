#include "Orvane/AcctUtils/Files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "Orvane/PwCache/Find.hpp"

namespace Orvane::AcctUtils::Files {
namespace {

std::string_view trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<std::string> read_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            errno = err;
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

std::optional<std::string> lookup_key(const std::string& path, std::string_view key) {
    if (!PwCache::Find::is_searchable(key)) return std::nullopt;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    auto scan = PwCache::Find::scan_pw_file(fd, 0, key);
    ::close(fd);
    if (scan.fields.empty()) return std::nullopt;
    // The value is everything after the key's ':' (it may hold ':' itself).
    std::string value;
    for (std::size_t i = 1; i < scan.fields.size(); ++i) {
        if (i > 1) value += ':';
        value += scan.fields[i];
    }
    return std::string(trim(value));
}

std::optional<std::map<std::string, std::string>> load_map(const std::string& path, std::string_view separator) {
    auto text = read_file(path);
    if (!text) return std::nullopt;
    std::map<std::string, std::string> out;
    std::string_view rest(*text);
    while (!rest.empty()) {
        auto nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (line.empty() || line.front() == '#') continue;
        auto sep = line.find(separator);
        if (sep == std::string_view::npos) continue;
        std::string_view key = trim(line.substr(0, sep));
        if (key.empty()) continue;
        out[std::string(key)] = std::string(trim(line.substr(sep + separator.size())));
    }
    return out;
}

}  // namespace Orvane::AcctUtils::Files
