#include "Orvane/PwCache/Find.hpp"

#include <unistd.h>

#include <cerrno>

namespace Orvane::PwCache::Find {
namespace {

void lower_in_place(std::string& s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
}

std::vector<std::string> split_line(std::string_view line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        auto pos = line.find(':', start);
        if (pos == std::string_view::npos) {
            out.emplace_back(line.substr(start));
            break;
        }
        out.emplace_back(line.substr(start, pos - start));
        start = pos + 1;
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

// Searches `text` (which begins at a line start preceded by '\n') and gives
// the offset of the matching line's first byte, or npos.
std::size_t find_in(std::string_view text, int field, std::string_view value) {
    if (field == 0) {
        std::string needle;
        needle.reserve(value.size() + 2);
        needle.append("\n").append(value).append(":");
        auto pos = text.find(needle);
        return pos == std::string_view::npos ? pos : pos + 1;
    }
    std::string needle = ":" + std::string(value);
    std::size_t from = 0;
    for (;;) {
        auto pos = text.find(needle, from);
        if (pos == std::string_view::npos) return pos;
        from = pos + 1;
        auto line_start = text.rfind('\n', pos);
        line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
        int separators = 0;
        for (auto i = line_start; i <= pos; ++i)
            if (text[i] == ':') ++separators;
        if (separators != field) continue;
        auto after = pos + needle.size();
        if (after == text.size() || text[after] == ':' || text[after] == '\n' || text[after] == '\r')
            return line_start;
    }
}

std::string_view line_at(std::string_view text, std::size_t start) {
    auto end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

bool is_searchable(std::string_view value) {
    return !value.empty() && value.find_first_of(std::string_view(":\r\n\0", 4)) == std::string_view::npos;
}

Scan scan_pw_file(int fd, int field, std::string_view value, bool fold_case) {
    Scan result;
    if (!is_searchable(value) || field < 0) return result;
    std::string needle(value);
    if (fold_case) lower_in_place(needle);

    std::string buffer = "\n";
    std::string chunk(PW_CHUNK_SIZE, '\0');
    auto search = [&](std::string_view text) -> bool {
        std::string folded;
        std::string_view hay = text;
        if (fold_case) {
            folded.assign(text);
            lower_in_place(folded);
            hay = folded;
        }
        auto at = find_in(hay, field, needle);
        if (at == std::string_view::npos) return false;
        result.fields = split_line(line_at(text, at));
        return true;
    };

    for (;;) {
        ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result.error = errno;
            return result;
        }
        if (n == 0) {
            if (buffer.size() > 1) search(buffer);
            return result;
        }
        buffer.append(chunk.data(), static_cast<std::size_t>(n));
        auto last_nl = buffer.rfind('\n');
        if (last_nl == 0) continue;  // one line so far, not complete yet
        if (search(std::string_view(buffer).substr(0, last_nl))) return result;
        buffer.erase(0, last_nl);  // keep the incomplete line behind its line break
    }
}

std::vector<std::string> field_with_value_in_pw_file(int fd, int field, std::string_view value, int case_flag) {
    return scan_pw_file(fd, field, value, case_flag == 1).fields;
}

}  // namespace Orvane::PwCache::Find
