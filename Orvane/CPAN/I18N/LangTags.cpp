/*
 * Brings locale names and language tags into one form and derives related tags from them. Input
 * mostly passes through class_form first, so later comparisons work on lower-case text with
 * underscores, and locale2language_tag turns the underscores into hyphens at the end. List order
 * is order of preference, which is why duplicates are dropped at their later position.
 */
#include "Orvane/CPAN/I18N/LangTags.hpp"

#include <algorithm>
#include <cstdlib>

#include <unicode/locid.h>

namespace Orvane::CPAN::I18N::LangTags {

namespace {

// Lower case, '-' as '_', without an encoding or modifier suffix.
std::string class_form(std::string_view tag) {
    // "pt_BR.UTF-8" becomes "pt_br": the loop ends at the dot, and only ASCII letters change case.
    std::string out;
    for (char c : tag) {
        if (c == '.' || c == '@') break;
        if (c == '-') c = '_';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        out += c;
    }
    return out;
}

void add_unique(std::vector<std::string>& list, std::string tag) {
    if (!tag.empty() && std::find(list.begin(), list.end(), tag) == list.end()) list.push_back(std::move(tag));
}

}  // namespace

std::string locale2language_tag(std::string_view locale) {
    std::string t = class_form(locale);
    if (t.empty()) return {};
    // One character outside a-z, 0-9 and '_' rejects the whole text; the length of the parts is
    // not checked.
    for (char c : t)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return {};
    std::replace(t.begin(), t.end(), '_', '-');
    return t;
}

std::vector<std::string> alternate_language_tags(std::string_view tag) {
    const std::string t = class_form(tag);
    if (t.empty()) return {};
    icu::Locale canon = icu::Locale::createCanonical(t.c_str());
    if (canon.isBogus()) return {};
    // ICU writes names such as "pt_BR", so the result needs the same normal form before it can be
    // compared with the input.
    std::string c = class_form(canon.getName());
    if (c.empty() || c == t) return {};
    return {c};
}

std::vector<std::string> super_languages(std::string_view tag) {
    std::vector<std::string> out;
    std::string t = class_form(tag);
    // The pos > 0 test ends the loop at a leading underscore, which would otherwise leave an empty
    // tag.
    for (auto pos = t.rfind('_'); pos != std::string::npos && pos > 0; pos = t.rfind('_')) {
        t.erase(pos);
        out.push_back(t);
    }
    return out;
}

std::vector<std::string> implicate_supers_tightly(const std::vector<std::string>& tags) {
    std::vector<std::string> out;
    for (const auto& tag : tags) {
        // Tags are compared as written, so "pt-BR" and "pt_br" would count as two; _add_supers
        // normalises its tags before calling this.
        add_unique(out, tag);
        for (auto& s : super_languages(tag)) add_unique(out, std::move(s));
    }
    return out;
}

std::vector<std::string> panic_languages(const std::vector<std::string>&) { return {}; }

std::vector<std::string> ambient_langprefs() {
    std::vector<std::string> out;
    auto add = [&](std::string_view v) {
        std::string t = class_form(v);
        // class_form has already cut the suffix, so "C.UTF-8" is skipped as well.
        if (t.empty() || t == "c" || t == "posix") return;
        add_unique(out, std::move(t));
    };
    if (const char* language = std::getenv("LANGUAGE")) {
        std::string_view rest = language;
        // LANGUAGE holds a colon-separated list; add() ignores its empty parts.
        while (!rest.empty()) {
            auto colon = rest.find(':');
            add(rest.substr(0, colon));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    // All three variables contribute in this order; one that is set does not hide the next.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(name)) add(v);
    return out;
}

}  // namespace Orvane::CPAN::I18N::LangTags
