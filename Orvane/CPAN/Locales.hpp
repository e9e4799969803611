// Orvane::CPAN::Locales: the locale facts that formatting needs, from ICU's
// CLDR data: plural rules, decimal formats, "and"/"or" list patterns,
// quotation marks, language names and writing direction, date patterns.
//
// One object per locale, made by create() and kept by the handle that uses
// it. Tags are in class-name form ("pt_br"); ICU's form is derived from them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Orvane::CPAN {

class Locales {
public:
    // The locale data for a tag, or null when ICU has no locale of that name.
    static std::shared_ptr<Locales> create(std::string_view tag);
    ~Locales();
    Locales(const Locales&) = delete;
    Locales& operator=(const Locales&) = delete;

    const std::string& tag() const { return tag_; }

    // The form for `number` among `forms`, given in CLDR category order of the
    // locale (zero, one, two, few, many, other, as far as the locale has them);
    // one form more than the locale has categories is the special zero form,
    // chosen for 0. With `max_places` the category is that of the number as
    // get_formatted_decimal writes it ("1.0" is plural in English). A missing
    // form is the last one given. `zero_form` tells whether the special zero
    // form was used. No forms: an empty form.
    struct PluralChoice {
        std::string form;
        bool zero_form = false;
    };
    PluralChoice get_plural_form(double number, const std::vector<std::string>& forms,
                                 std::optional<int> max_places = std::nullopt) const;

    // The number in the locale's decimal format, with at most `max_places`
    // decimal places (default 3), rounded half up.
    std::string get_formatted_decimal(double number, std::optional<int> max_places = std::nullopt) const;

    // The items as the locale's "a, b, and c" / "a, b, or c" list; with
    // list_quote_mode "all" each item is put in the locale's quotation marks.
    std::string get_list_and(const std::vector<std::string>& items) const;
    std::string get_list_or(const std::vector<std::string>& items) const;
    // "none" or "all"; other values count as "none".
    std::string list_quote_mode = "none";

    // The name of the language of `code` in this locale's language, or nothing
    // when ICU does not know the code.
    std::optional<std::string> get_language_from_code(std::string_view code) const;
    // The name of the language of `code` in that language itself.
    static std::optional<std::string> get_native_language_from_code(std::string_view code);
    // "right-to-left" or "left-to-right".
    static std::string get_character_orientation_from_code_fast(std::string_view code);
    // The locales to try after `code` (its shorter forms, then "en").
    static std::vector<std::string> get_fallback_list(std::string_view code);
    // The locale's pattern for a name and its qualifier ("{0} ({1})").
    std::string get_locale_display_pattern() const;

    // Date patterns (CLDR notation). `name` is one of "date_format_full",
    // "date_format_long", "date_format_medium", "date_format_short",
    // "date_format_default", the same with "time_format_" and "datetime_format_";
    // nothing for other names.
    std::optional<std::string> named_date_pattern(std::string_view name) const;
    // The locale's pattern for a skeleton of its available formats ("yMMMd"),
    // or nothing when the locale lists no such skeleton.
    std::optional<std::string> skeleton_pattern(std::string_view skeleton) const;
    // `epoch` (seconds) in the time zone `zone`, written with a CLDR pattern.
    std::string format_date(double epoch, std::string_view zone, std::string_view pattern) const;

    // The ICU locale name ("pt_BR").
    const std::string& icu_name() const { return icu_name_; }

private:
    Locales(std::string tag, std::string icu_name);
    struct Cache;
    std::string tag_;
    std::string icu_name_;
    std::unique_ptr<Cache> cache_;
};

// The ICU locale name of a tag in class-name form: "pt_br" -> "pt_BR",
// "zh_hant_tw" -> "zh_Hant_TW".
std::string icu_locale_name(std::string_view tag);

}  // namespace Orvane::CPAN
