// Orvane::CPAN::I18N::LangTags: language-tag rules for choosing a lexicon.
//
// Tags here are in the form class names use: lower case, '_' between the
// parts ("pt_br"). The rules come from ICU's locale data: alternate tags are
// the canonical form of deprecated codes ("iw" and "he"), super tags drop the
// last part ("pt_br" gives "pt"), and the ambient preferences are those of
// the process environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Orvane::CPAN::I18N::LangTags {

// The tag in the form "ll-rr" (lower case, '-' between parts), as the
// language-tag rules write it; "" when the text is no tag.
std::string locale2language_tag(std::string_view locale);

// Other tags that name the same language (deprecated or canonical codes), in
// lower case with '_'; none for most tags.
std::vector<std::string> alternate_language_tags(std::string_view tag);

// The tag's super tags, longest first ("zh_hant_tw" gives "zh_hant", "zh").
std::vector<std::string> super_languages(std::string_view tag);

// The tags with each tag's super tags right after it (tags already listed are
// not repeated).
std::vector<std::string> implicate_supers_tightly(const std::vector<std::string>& tags);

// Languages a reader of the tags would also accept. ICU has no such table, so
// this is empty; the engine's fallback languages follow anyway.
std::vector<std::string> panic_languages(const std::vector<std::string>& tags);

// The language preferences of the environment, most preferred first, lower
// case with '_'; "C" and "POSIX" are skipped.
std::vector<std::string> ambient_langprefs();

}  // namespace Orvane::CPAN::I18N::LangTags
