/*
 * Answers locale questions from ICU's data through one object per locale. create() turns a tag
 * into ICU's spelling and gives an object only for names in ICU's own list. The object's methods
 * share a Cache whose ICU formatters and rules are made on first use and kept, so even const calls
 * can change it and one object is for one thread at a time. The static methods take a code of
 * their own and don't touch that cache.
 */
#include "Orvane/CPAN/Locales.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>
#include <unicode/smpdtfmt.h>
#include <unicode/strenum.h>
#include <unicode/timezone.h>
#include <unicode/udata.h>
#include <unicode/uloc.h>
#include <unicode/ulocdata.h>
#include <unicode/ures.h>
#include <unicode/utypes.h>

namespace Orvane::CPAN {

namespace {

constexpr std::string_view DEFAULT_ZONE = "UTC";
constexpr int DEFAULT_MAX_PLACES = 3;
// ICU lists a locale's plural keywords in no promised order, while callers pass their forms in
// this one. Cache::rules() sorts by it, so the order here decides which form is picked.
constexpr std::array<std::string_view, 6> PLURAL_ORDER = {"zero", "one", "two", "few", "many", "other"};

std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

icu::UnicodeString ustr(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

// Only A to Z change, whatever the C locale; the bytes of other UTF-8 letters pass through.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The lower-cased names of ICU's locales that have data.
const std::set<std::string>& available() {
    static const std::set<std::string> names = [] {
        std::set<std::string> s;
        const int32_t n = uloc_countAvailable();
        for (int32_t i = 0; i < n; ++i) s.insert(lower(uloc_getAvailable(i)));
        return s;
    }();
    return names;
}

}  // namespace

// Case goes by a part's length and place: the first part stays lower-case, four characters
// starting with a letter get a capital, two characters or three starting with a digit become
// upper-case, and others stay lower. "EN-latn-us" gives "en_Latn_US", "ca_es_valencia" gives
// "ca_ES_valencia".
std::string icu_locale_name(std::string_view tag) {
    std::string out;
    std::size_t index = 0;
    std::size_t start = 0;
    // The test is <= so that a separator at the end still yields its empty last part: "en_" stays
    // "en_".
    while (start <= tag.size()) {
        std::size_t end = tag.find_first_of("_-", start);
        if (end == std::string_view::npos) end = tag.size();
        std::string part(tag.substr(start, end - start));
        part = lower(part);
        if (index > 0) {
            if (part.size() == 4 && std::isalpha(static_cast<unsigned char>(part[0])))
                part[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
            else if (part.size() == 2 || (part.size() == 3 && std::isdigit(static_cast<unsigned char>(part[0]))))
                for (char& c : part) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            out += '_';
        }
        out += part;
        ++index;
        if (end == tag.size()) break;
        start = end + 1;
    }
    return out;
}

// What one locale has needed so far. An empty pointer means not made yet or failed, so a failure
// is tried again at the next call. categories is filled by rules() and skeletons by generator();
// read them only after those calls.
struct Locales::Cache {
    icu::Locale locale;
    std::unique_ptr<icu::PluralRules> plural;
    std::vector<std::string> categories;
    std::map<int, icu::number::LocalizedNumberFormatter> numbers;
    std::unique_ptr<icu::ListFormatter> list_and;
    std::unique_ptr<icu::ListFormatter> list_or;
    std::unique_ptr<icu::DateTimePatternGenerator> patterns;
    std::set<std::string> skeletons;
    std::string quote_start, quote_end;

    explicit Cache(const std::string& name) : locale(name.c_str()) {}

    // One formatter is kept for each number of places. maxFraction drops trailing zeros and HALFUP
    // takes ties away from zero: with 2 places 1.50 becomes 1.5, with 0 places 2.5 becomes 3.
    const icu::number::LocalizedNumberFormatter& number(int places) {
        auto it = numbers.find(places);
        if (it == numbers.end())
            it = numbers
                     .emplace(places, icu::number::NumberFormatter::withLocale(locale)
                                          .precision(icu::number::Precision::maxFraction(places))
                                          .roundingMode(UNUM_ROUND_HALFUP))
                     .first;
        return it->second;
    }

    icu::PluralRules* rules() {
        if (!plural) {
            UErrorCode status = U_ZERO_ERROR;
            plural.reset(icu::PluralRules::forLocale(locale, status));
            if (U_FAILURE(status)) plural.reset();
            if (plural) {
                std::set<std::string> have;
                std::unique_ptr<icu::StringEnumeration> kw(plural->getKeywords(status));
                if (kw && U_SUCCESS(status))
                    while (const icu::UnicodeString* k = kw->snext(status)) have.insert(utf8(*k));
                for (auto c : PLURAL_ORDER)
                    if (have.count(std::string(c))) categories.emplace_back(c);
            }
        }
        return plural.get();
    }

    icu::ListFormatter* list(bool conjunction) {
        auto& slot = conjunction ? list_and : list_or;
        if (!slot) {
            UErrorCode status = U_ZERO_ERROR;
            slot.reset(icu::ListFormatter::createInstance(
                locale, conjunction ? ULISTFMT_TYPE_AND : ULISTFMT_TYPE_OR, ULISTFMT_WIDTH_WIDE, status));
            if (U_FAILURE(status)) slot.reset();
        }
        return slot.get();
    }

    void quotes() {
        // The start mark is never left empty below, so it alone tells that both marks have been
        // set.
        if (!quote_start.empty()) return;
        UErrorCode status = U_ZERO_ERROR;
        ULocaleData* data = ulocdata_open(locale.getName(), &status);
        UChar buf[16];
        if (U_SUCCESS(status)) {
            int32_t n = ulocdata_getDelimiter(data, ULOCDATA_QUOTATION_START, buf, 16, &status);
            if (U_SUCCESS(status)) quote_start = utf8(icu::UnicodeString(buf, n));
            // ICU calls do nothing when handed a failed status, so it is cleared to let the end
            // mark be read even if the start mark wasn't.
            status = U_ZERO_ERROR;
            n = ulocdata_getDelimiter(data, ULOCDATA_QUOTATION_END, buf, 16, &status);
            if (U_SUCCESS(status)) quote_end = utf8(icu::UnicodeString(buf, n));
        }
        if (data) ulocdata_close(data);
        if (quote_start.empty()) quote_start = "\u201C";
        if (quote_end.empty()) quote_end = "\u201D";
    }

    icu::DateTimePatternGenerator* generator() {
        if (!patterns) {
            UErrorCode status = U_ZERO_ERROR;
            patterns.reset(icu::DateTimePatternGenerator::createInstance(locale, status));
            if (U_FAILURE(status)) {
                patterns.reset();
                return nullptr;
            }
            std::unique_ptr<icu::StringEnumeration> all(patterns->getSkeletons(status));
            if (all && U_SUCCESS(status))
                while (const icu::UnicodeString* k = all->snext(status)) skeletons.insert(utf8(*k));
        }
        return patterns.get();
    }
};

// cache_ is built from the member icu_name_, not the moved-from parameter, which needs icu_name_
// to be declared before it.
Locales::Locales(std::string tag, std::string icu_name)
    : tag_(std::move(tag)), icu_name_(std::move(icu_name)), cache_(std::make_unique<Cache>(icu_name_)) {}

Locales::~Locales() = default;

std::shared_ptr<Locales> Locales::create(std::string_view tag) {
    if (tag.empty()) return nullptr;
    std::string name = icu_locale_name(tag);
    if (!available().count(lower(name))) return nullptr;
    // The constructor is private, out of reach of make_shared. The tag keeps its separators:
    // "PT-BR" is stored as "pt-br" beside "pt_BR".
    return std::shared_ptr<Locales>(new Locales(lower(std::string(tag)), std::move(name)));
}

Locales::PluralChoice Locales::get_plural_form(double number, const std::vector<std::string>& forms,
                                               std::optional<int> max_places) const {
    if (forms.empty()) return {};
    // Must come before categories is read, since this call fills it.
    icu::PluralRules* rules = cache_->rules();
    const auto& cats = cache_->categories;
    // English has two categories, so with three forms 0 takes forms[2] as the zero form; with two
    // forms it goes on to the rules and gets "other".
    if (number == 0 && forms.size() > cats.size() && !cats.empty()) return {forms[cats.size()], true};
    if (!rules) return {forms.back(), false};
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString keyword;
    if (max_places) {
        // The category follows the digits that would be shown: in English 1.004 with two places is
        // written "1" and is "one", but unrounded it is "other".
        auto formatted = cache_->number(std::max(0, *max_places)).formatDouble(number, status);
        keyword = rules->select(formatted, status);
    } else {
        keyword = rules->select(number);
    }
    const std::string k = utf8(keyword);
    auto it = std::find(cats.begin(), cats.end(), k);
    const std::size_t index = it == cats.end() ? cats.size() : static_cast<std::size_t>(it - cats.begin());
    // Fewer forms than categories will do: Russian has one, few, many, other, so with two forms 5
    // is "many", index 2, and gets the last form.
    return {index < forms.size() ? forms[index] : forms.back(), false};
}

std::string Locales::get_formatted_decimal(double number, std::optional<int> max_places) const {
    // Limits outside 0 to 20 are pulled to the nearer end. With the default, 1234.5678 becomes
    // "1,234.568" in English.
    const int places = std::clamp(max_places.value_or(DEFAULT_MAX_PLACES), 0, 20);
    UErrorCode status = U_ZERO_ERROR;
    auto formatted = cache_->number(places).formatDouble(number, status);
    icu::UnicodeString text = formatted.toString(status);
    return U_SUCCESS(status) ? utf8(text) : std::string();
}

namespace {

std::string format_list(icu::ListFormatter* f, const std::vector<std::string>& items, const std::string& open,
                        const std::string& close) {
    std::vector<icu::UnicodeString> u;
    u.reserve(items.size());
    for (const auto& i : items) u.push_back(ustr(open + i + close));
    if (!f) {
        std::string out;
        for (std::size_t k = 0; k < items.size(); ++k) out += (k ? ", " : "") + utf8(u[k]);
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString result;
    f->format(u.data(), static_cast<int32_t>(u.size()), result, status);
    return utf8(result);
}

}  // namespace

std::string Locales::get_list_and(const std::vector<std::string>& items) const {
    std::string open, close;
    if (list_quote_mode == "all") {
        cache_->quotes();
        open = cache_->quote_start;
        close = cache_->quote_end;
    }
    return format_list(cache_->list(true), items, open, close);
}

std::string Locales::get_list_or(const std::vector<std::string>& items) const {
    std::string open, close;
    if (list_quote_mode == "all") {
        cache_->quotes();
        open = cache_->quote_start;
        close = cache_->quote_end;
    }
    return format_list(cache_->list(false), items, open, close);
}

namespace {

std::optional<std::string> display_name(std::string_view code, const icu::Locale& in) {
    if (code.empty()) return std::nullopt;
    std::string name = icu_locale_name(code);
    icu::Locale loc(name.c_str());
    if (loc.isBogus()) return std::nullopt;
    icu::UnicodeString out;
    loc.getDisplayName(in, out);
    std::string text = utf8(out);
    // ICU hands back the code itself when it has no name for it, so a result equal to the name,
    // case aside, counts as unknown.
    if (text.empty() || lower(text) == lower(name)) return std::nullopt;
    return text;
}

}  // namespace

std::optional<std::string> Locales::get_language_from_code(std::string_view code) const {
    return display_name(code, cache_->locale);
}

std::optional<std::string> Locales::get_native_language_from_code(std::string_view code) {
    std::string name = icu_locale_name(code);
    return display_name(code, icu::Locale(name.c_str()));
}

std::string Locales::get_character_orientation_from_code_fast(std::string_view code) {
    std::string name = icu_locale_name(code);
    // ICU goes by the script, the likely one if the code has none, so "az_arab" is right-to-left
    // and "az" left-to-right.
    return icu::Locale(name.c_str()).isRightToLeft() ? "right-to-left" : "left-to-right";
}

std::vector<std::string> Locales::get_fallback_list(std::string_view code) {
    std::vector<std::string> out;
    std::string t = lower(std::string(code));
    // One part is cut off per turn: "zh-Hant-TW" gives "zh-hant", "zh", then "en". Stopping at
    // position 0 keeps a leading separator from adding an empty locale.
    for (auto pos = t.find_last_of("_-"); pos != std::string::npos && pos > 0; pos = t.find_last_of("_-")) {
        t.erase(pos);
        out.push_back(t);
    }
    // "en_gb" already yields "en" by shortening, and "en" itself has nothing to fall back to.
    if (std::find(out.begin(), out.end(), "en") == out.end() && lower(std::string(code)) != "en") out.emplace_back("en");
    return out;
}

std::string Locales::get_locale_display_pattern() const {
    UErrorCode status = U_ZERO_ERROR;
    UResourceBundle* bundle = ures_open(U_ICUDATA_NAME U_TREE_SEPARATOR_STRING "lang", icu_name_.c_str(), &status);
    std::string out = "{0} ({1})";
    if (U_SUCCESS(status)) {
        UResourceBundle* display = ures_getByKey(bundle, "localeDisplayPattern", nullptr, &status);
        if (U_SUCCESS(status)) {
            int32_t len = 0;
            const UChar* p = ures_getStringByKey(display, "pattern", &len, &status);
            // p points into the bundle's memory, so the text is copied out before the bundles are
            // closed.
            if (U_SUCCESS(status) && p) out = utf8(icu::UnicodeString(p, len));
        }
        if (display) ures_close(display);
    }
    if (bundle) ures_close(bundle);
    return out;
}

std::optional<std::string> Locales::named_date_pattern(std::string_view name) const {
    static const std::map<std::string_view, icu::DateFormat::EStyle, std::less<>> styles = {
        {"full", icu::DateFormat::kFull},     {"long", icu::DateFormat::kLong},
        {"medium", icu::DateFormat::kMedium}, {"short", icu::DateFormat::kShort},
        {"default", icu::DateFormat::kDefault}};
    // Looks up what follows the prefix, so "time_format_short" gives kShort, and a name with an
    // unknown ending gives nothing.
    auto split = [&](std::string_view prefix) -> std::optional<icu::DateFormat::EStyle> {
        if (!name.starts_with(prefix)) return std::nullopt;
        auto it = styles.find(name.substr(prefix.size()));
        if (it == styles.end()) return std::nullopt;
        return it->second;
    };
    std::unique_ptr<icu::DateFormat> df;
    if (auto s = split("date_format_")) df.reset(icu::DateFormat::createDateInstance(*s, cache_->locale));
    else if (auto s = split("time_format_")) df.reset(icu::DateFormat::createTimeInstance(*s, cache_->locale));
    else if (auto s = split("datetime_format_")) df.reset(icu::DateFormat::createDateTimeInstance(*s, *s, cache_->locale));
    // The pattern can be read only from SimpleDateFormat. The cast gives null for an unknown name
    // too, where df was never set.
    auto* simple = dynamic_cast<icu::SimpleDateFormat*>(df.get());
    if (!simple) return std::nullopt;
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    return utf8(pattern);
}

std::optional<std::string> Locales::skeleton_pattern(std::string_view skeleton) const {
    icu::DateTimePatternGenerator* g = cache_->generator();
    // generator() has filled the skeletons by now. Without this exact match getBestPattern would
    // make up a pattern for a skeleton the locale lacks.
    if (!g || skeleton.empty() || !cache_->skeletons.count(std::string(skeleton))) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString best = g->getBestPattern(ustr(skeleton), status);
    if (U_FAILURE(status)) return std::nullopt;
    return utf8(best);
}

std::string Locales::format_date(double epoch, std::string_view zone, std::string_view pattern) const {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat fmt(ustr(pattern), cache_->locale, status);
    if (U_FAILURE(status)) return std::string(pattern);
    std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(ustr(zone)));
    icu::UnicodeString id;
    // ICU answers an unknown zone name with a zone of this id, not with null, so the id is what
    // gives a misspelt zone away.
    if (!tz || tz->getID(id) == UCAL_UNKNOWN_ZONE_ID)
        tz.reset(icu::TimeZone::createTimeZone(ustr(DEFAULT_ZONE)));
    fmt.setTimeZone(*tz);
    icu::UnicodeString out;
    // UDate counts milliseconds, so 1.5 seconds become 1500.
    fmt.format(static_cast<UDate>(epoch * 1000.0), out);
    return utf8(out);
}

}  // namespace Orvane::CPAN
