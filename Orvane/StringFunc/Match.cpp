#include "Orvane/StringFunc/Match.hpp"

namespace Orvane::StringFunc::Match {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace

bool beginmatch(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

bool endmatch(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

bool ibeginmatch(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && iequal(text.substr(0, prefix.size()), prefix);
}

bool iendmatch(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && iequal(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace Orvane::StringFunc::Match
