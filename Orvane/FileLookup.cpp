#include "Orvane/FileLookup.hpp"

#include <fcntl.h>

#include <cerrno>
#include <string_view>

#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/LoadFile/ReadFast.hpp"

namespace Orvane::FileLookup {

namespace {

constexpr std::string_view PREFIX = "www.";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// The value of `line` when it holds the key, else nothing.
std::optional<std::string> match_line(std::string_view line, std::string_view key) {
    std::size_t i = 0;
    while (i < line.size() && is_space(line[i])) ++i;
    std::string_view rest = line.substr(i);
    if (rest.empty() || rest.front() == '#') return std::nullopt;
    if (rest.substr(0, PREFIX.size()) == PREFIX && rest.substr(PREFIX.size(), key.size()) == key &&
        rest.substr(PREFIX.size() + key.size(), 1) == ":") {
        rest.remove_prefix(PREFIX.size() + key.size() + 1);
    } else if (rest.substr(0, key.size()) == key && rest.substr(key.size(), 1) == ":") {
        rest.remove_prefix(key.size() + 1);
    } else {
        return std::nullopt;
    }
    std::string value;
    for (char c : rest)
        if (c != '\r' && c != '\n') value += c;
    // A trailing comment: white space, '#', the rest.
    for (std::size_t k = 1; k < value.size(); ++k) {
        if (value[k] == '#' && is_space(value[k - 1])) {
            value.erase(k);
            break;
        }
    }
    return std::string(trim(value));
}

}  // namespace

std::optional<std::string> filelookup(const std::string& path, const std::string& given_key) {
    if (given_key.empty() || given_key.find_first_of(std::string("\n\r:\0", 4)) != std::string::npos)
        throw Exception::InvalidParameter({{"name", "key"}, {"value", given_key}});
    std::string_view key = given_key;
    if (key.substr(0, PREFIX.size()) == PREFIX) key.remove_prefix(PREFIX.size());
    if (key.empty()) throw Exception::InvalidParameter({{"name", "key"}, {"value", given_key}});

    FileUtils::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return std::nullopt;
        throw Exception::IO::FileOpenError({{"path", path}, {"mode", "<"}, {"error", errno}});
    }
    std::string buffer;
    bool at_end = false;
    while (!at_end) {
        std::string chunk;
        try {
            at_end = LoadFile::ReadFast::read_fast(fd.get(), chunk, READ_BUFFER) == 0;
        } catch (const Exception::IO::FileReadError& e) {
            throw Exception::IO::FileReadError({{"path", path}, {"error", e.get("error")}});
        }
        buffer += chunk;
        // Whole lines only, unless the file is exhausted.
        std::size_t usable = buffer.size();
        if (!at_end) {
            const auto nl = buffer.rfind('\n');
            usable = nl == std::string::npos ? 0 : nl + 1;
        }
        std::string_view lines(buffer.data(), usable);
        // Cheap test first: the chunk must hold the key at all.
        if (lines.find(key) != std::string_view::npos) {
            std::size_t start = 0;
            while (start < lines.size()) {
                const std::size_t nl = std::min(lines.find('\n', start), lines.size());
                if (auto v = match_line(lines.substr(start, nl - start), key)) return v;
                start = nl + 1;
            }
        }
        buffer.erase(0, usable);
    }
    return std::nullopt;
}

}  // namespace Orvane::FileLookup
