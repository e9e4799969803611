/*
 * Turns each name into a tag in three steps: lower-case it, take off an encoding suffix, then look
 * it up in a table built from ICU or else normalise it as a tag. The result has one entry per
 * name, in the same order.
 */
#include "Orvane/Locale/Utils/Legacy.hpp"

#include <map>

#include <unicode/locid.h>

#include "Orvane/CPAN/Locale/Maketext.hpp"

namespace Orvane::Locale::Utils::Legacy {

namespace {

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// English language name (lower case) -> ISO code.
const std::map<std::string, std::string>& language_names() {
    // Built on the first call and then kept for the life of the process.
    static const std::map<std::string, std::string> names = [] {
        std::map<std::string, std::string> m;
        const icu::Locale english("en");
        for (const char* const* code = icu::Locale::getISOLanguages(); *code; ++code) {
            icu::UnicodeString name;
            icu::Locale(*code).getDisplayLanguage(english, name);
            std::string n;
            name.toUTF8String(n);
            // emplace keeps the first code when two codes share a display name.
            m.emplace(lower(n), *code);
        }
        return m;
    }();
    return names;
}

// Takes off one suffix at most, and only when something stays before it: "german.utf8" gives
// "german", but "-utf8" alone is left as it is.
std::string without_encoding(std::string name) {
    for (std::string_view suffix : {"-utf8", ".utf8", "-utf-8", ".utf-8", "_utf8"})
        if (name.size() > suffix.size() && name.ends_with(suffix)) return name.substr(0, name.size() - suffix.size());
    return name;
}

}  // namespace

std::vector<std::string> map_any_old_style_to_new_style(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const auto& raw : names) {
        const std::string name = without_encoding(lower(raw));
        auto it = language_names().find(name);
        out.push_back(it != language_names().end() ? it->second : CPAN::Locale::Maketext::normalise_tag(name));
    }
    return out;
}

}  // namespace Orvane::Locale::Utils::Legacy
