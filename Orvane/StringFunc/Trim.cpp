#include "Orvane/StringFunc/Trim.hpp"

namespace Orvane::StringFunc::Trim {

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

std::string_view strip(std::string_view text, std::string_view chars, bool left, bool right) {
    if (left) {
        std::size_t start = text.find_first_not_of(chars);
        text.remove_prefix(start == std::string_view::npos ? text.size() : start);
    }
    if (right) {
        std::size_t end = text.find_last_not_of(chars);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
    }
    return text;
}

}  // namespace

std::string ws_trim(std::string_view text) { return std::string(strip(text, kWhiteSpace, true, true)); }

const std::string& ws_trim(std::string* text) {
    std::string_view kept = strip(*text, kWhiteSpace, true, true);
    if (kept.size() != text->size()) *text = std::string(kept);
    return *text;
}

void ws_trim_array(std::vector<std::string>& list) {
    for (auto& s : list) ws_trim(&s);
}

void ws_trim_array(nlohmann::json& list) {
    if (!list.is_array() && !list.is_object()) return;
    for (auto& v : list)
        if (v.is_string()) ws_trim(v.get_ptr<std::string*>());
}

void ws_trim_hash_values(std::map<std::string, std::string>& map) {
    for (auto& [key, value] : map) ws_trim(&value);
}

void ws_trim_hash_values(nlohmann::json& map) { ws_trim_array(map); }

std::string ltrim(std::string_view text, std::string_view chars) {
    return std::string(strip(text, chars, true, false));
}

std::string rtrim(std::string_view text, std::string_view chars) {
    return std::string(strip(text, chars, false, true));
}

std::string trim(std::string_view text, std::string_view chars) {
    return std::string(strip(text, chars, true, true));
}

std::string begintrim(std::string_view text, std::string_view prefix) {
    if (!prefix.empty() && text.starts_with(prefix)) text.remove_prefix(prefix.size());
    return std::string(text);
}

std::string endtrim(std::string_view text, std::string_view suffix) {
    if (!suffix.empty() && text.ends_with(suffix)) text.remove_suffix(suffix.size());
    return std::string(text);
}

}  // namespace Orvane::StringFunc::Trim
