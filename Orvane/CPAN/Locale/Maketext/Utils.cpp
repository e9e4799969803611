/*
 * Extends the Maketext language handles with formatting methods for numbers, plurals, lists, dates
 * and markup, and manages their lexicons and per-language files. A bracket call in a phrase
 * reaches its method by name through find_method, which looks in the table of utils_methods before
 * it asks the base class. Calls named "output" pass through Handle::output, which expands embedded
 * calls in lexicon text and hands the result to the matching output_ method; context() then
 * decides between HTML, terminal codes and plain text. A phrase without a translation goes to
 * failure_handler, set up by init, which runs it again as its own text. Handles and base
 * directories are shared across the process, while compiled phrases, locale objects and asset
 * lookups are cached in each handle.
 */
#include "Orvane/CPAN/Locale/Maketext/Utils.hpp"

#include <dirent.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include <idn2.h>
#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include "Orvane/Debug.hpp"
#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Value.hpp"
#include "Orvane/UTF8.hpp"

namespace Orvane::CPAN::Locale::Maketext::Utils {

namespace V = Orvane::Value;

namespace {

constexpr std::string_view DEFAULT_ZONE = "UTC";
// The plural phrase of format_bytes below 1024 bytes; "%s" is the number.
constexpr const char BYTES_PHRASE[] = "[quant,_1,%s byte,%s bytes]";
// quant and numerate put the formatted number in its place; a plural form without it is joined to
// the number by quant only.
constexpr std::string_view NUMBER_PLACEHOLDER = "%s";
constexpr std::string_view ANSI_BOLD = "\x1b[1m";
constexpr std::string_view ANSI_ITALIC = "\x1b[3m";
constexpr std::string_view ANSI_UNDERLINE = "\x1b[4m";
// Switches off every terminal attribute at once, so text that follows a nested bold or italic part
// is plain even inside another styled text.
constexpr std::string_view ANSI_RESET = "\x1b[0m";
// The _type of output_url that opens the link in a new window.
constexpr std::string_view OFFSITE = "offsite";
// make_attr_str puts this class before the classes given by the caller of output_acronym.
constexpr std::string_view ACRONYM_CLASS = "initialism";
// Stands for an empty tag list in the handle key, which keeps it apart from a list that holds one
// empty tag.
constexpr std::string_view NO_TAGS_SIGNATURE = "_no_args_";

// State shared by all handles: handles by base class and requested tags, and the locale directory
// by base class name.
struct Singletons {
    std::map<std::string, std::shared_ptr<Handle>, std::less<>> handles;
    std::map<std::string, std::string, std::less<>> base_dirs;
};

// The local static is built on the first call, so it is ready even when another static initialiser
// asks for it.
Singletons& singletons() {
    static Singletons s;
    return s;
}

// Changes ASCII letters only. Bytes of multi-byte UTF-8 characters stay as they are, and the C
// locale has no influence.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

double now_epoch() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). "é" is C3 A9, of which only
// C3 counts, so the result is 1.
std::size_t code_points(std::string_view s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// UTF-8 text in another character set, through iconv; the text unchanged
// when the set is unknown or the text has no form in it.
std::string encode_in(std::string_view utf8, const std::string& encoding) {
    const std::string e = lower(encoding);
    // The input is UTF-8 already, so no converter is opened for this target.
    if (e == "utf-8" || e == "utf8") return std::string(utf8);
    iconv_t cd = iconv_open(encoding.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(utf8);
    // The output has room for four bytes per input byte plus eight, for example 16 bytes for a
    // two-byte character.
    std::string in(utf8), out(in.size() * 4 + 8, '\0');
    char* ip = in.data();
    char* op = out.data();
    std::size_t il = in.size(), ol = out.size();
    const std::size_t r = iconv(cd, &ip, &il, &op, &ol);
    // Closed before the result is tested, so the descriptor is released on failure too.
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1)) return std::string(utf8);
    // iconv has lowered ol to the number of unused bytes; cutting them off leaves only the
    // converted text.
    out.resize(out.size() - ol);
    return out;
}

// A digits-only text or an integral number: the character code.
std::optional<std::int64_t> char_code(const json& v) {
    if (v.is_number_integer()) return v.get<std::int64_t>();
    // The fraction is cut off, so 38.9 gives 38.
    if (v.is_number_float()) return static_cast<std::int64_t>(v.get<double>());
    if (!v.is_string()) return std::nullopt;
    const auto& s = v.get_ref<const std::string&>();
    // A sign or any other character makes the text no code; output_chr then treats it as a literal
    // character.
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    return V::to_integer(v);
}

// The number of a quant/numerate argument and its maximum decimal places:
// a two-element list (number, places) or a plain number (places 3).
std::pair<double, int> number_with_precision(const json& v) {
    if (v.is_array()) {
        // An empty list counts as the number 0.
        const double n = v.empty() ? 0 : V::to_number(v[0]);
        int places = 3;
        // A missing or null second element keeps 3 places, and a negative one becomes 0: [1.5, -2]
        // gives (1.5, 0).
        if (v.size() > 1 && !v[1].is_null()) places = static_cast<int>(std::max<std::int64_t>(0, V::to_integer(v[1])));
        return {n, places};
    }
    return {V::to_number(v), 3};
}

void replace_all(std::string& s, std::string_view what, std::string_view with) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again; expand_embedded relies on this when "&amp;" is replaced by
    // "&amp;". The searched text must not be empty, since an empty one is found at every position.
    for (std::size_t pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + with.size()))
        s.replace(pos, what.size(), with);
}

// Unpacks one level only: a list inside the list becomes a single text through to_text. An empty
// list adds nothing.
void flatten_into(std::vector<std::string>& out, const json& v) {
    if (v.is_array())
        for (const auto& e : v) out.push_back(V::to_text(e));
    else
        out.push_back(V::to_text(v));
}

// Attribute names are written without escaping, so quotes, spaces, "=" and ">" must be kept out
// here.
bool valid_attr_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
               c == ':' || c == '-';
    });
}

// A zone name safe to hand to the time-zone database: "Area/City" parts of
// [A-Za-z0-9_+-], never "..", never a leading '/'.
bool safe_zone(std::string_view z) {
    // Cheap tests come first: no empty name, at most 64 bytes, no slash at either end.
    if (z.empty() || z.size() > 64 || z.front() == '/' || z.back() == '/') return false;
    std::size_t start = 0;
    // Walks the parts between slashes: "Europe/Paris" is checked as [0,6) and then [7,12).
    while (start <= z.size()) {
        std::size_t end = z.find('/', start);
        if (end == std::string_view::npos) end = z.size();
        std::string_view part = z.substr(start, end - start);
        // The empty part catches a double slash in the middle, as in "a//b".
        if (part.empty() || part == "." || part == "..") return false;
        for (char c : part)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '+' || c == '-'))
                return false;
        // The last part ends at the end of the text; without this exit the walk would go on behind
        // it.
        if (end == z.size()) break;
        start = end + 1;
    }
    return true;
}

// A date argument as (epoch seconds, zone).
std::pair<double, std::string> date_of(const json& d) {
    // The forms are tried in a fixed order: null is now, a number is epoch seconds, an object
    // holds calendar fields, and a text is an epoch with an optional ":zone" or else a zone name.
    // The zone stays UTC unless an accepted one is given.
    std::string zone(DEFAULT_ZONE);
    if (d.is_null()) return {now_epoch(), zone};
    if (d.is_number()) return {d.get<double>(), zone};
    if (d.is_object()) {
        if (d.contains("time_zone")) {
            std::string z = V::to_text(d["time_zone"]);
            // A zone name that fails the check is ignored, and the fields are then read as UTC.
            if (safe_zone(z)) zone = z;
        }
        // ICU answers an unknown identifier with its "unknown" zone, which behaves like GMT, and
        // not with null.
        std::unique_ptr<icu::TimeZone> tz(
            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
        UErrorCode status = U_ZERO_ERROR;
        // createInstance adopts the zone, therefore the unique_ptr must give up ownership with
        // release().
        std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(tz.release(), status));
        if (U_FAILURE(status)) return {now_epoch(), zone};
        // A new calendar holds the current time. Without clearing, its milliseconds would remain
        // in the result, since set() below does not touch them.
        cal->clear();
        // Reads one calendar field, or its default if the object lacks it.
        auto field = [&](const char* name, int dflt) {
            return d.contains(name) ? static_cast<int>(V::to_integer(d[name])) : dflt;
        };
        // ICU counts months from 0, so month 3 is passed as 2. An object without any of these
        // fields means 1970-01-01 00:00:00 in the chosen zone.
        cal->set(field("year", 1970), field("month", 1) - 1, field("day", 1), field("hour", 0), field("minute", 0),
                 field("second", 0));
        // ICU reports milliseconds, while the rest of this code works in seconds.
        const double ms = cal->getTime(status);
        return {U_SUCCESS(status) ? ms / 1000.0 : now_epoch(), zone};
    }
    const std::string s = V::to_text(d);
    if (s.empty()) return {now_epoch(), zone};
    // Counts the leading digits; at least one is needed for the text to be read as an epoch.
    std::size_t i = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i > 0) {
        std::size_t j = i;
        if (j < s.size() && s[j] == '.') {
            ++j;
            while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
        }
        // The number must reach the end or a colon. "1700000000:Europe/Paris" has j = 10, so the
        // zone is the text from position 11. A text such as "5x" falls through to the zone test
        // below.
        if (j == s.size() || s[j] == ':') {
            if (j < s.size()) {
                std::string z = s.substr(j + 1);
                // With a rejected zone the epoch still counts, and is paired with UTC.
                if (safe_zone(z)) zone = z;
            }
            return {V::to_number(std::string_view(s).substr(0, j)), zone};
        }
    }
    // A text that is no epoch can still name a zone, which gives the current time there; otherwise
    // it is the current time in UTC.
    if (safe_zone(s)) zone = s;
    return {now_epoch(), zone};
}

// Restores a value when the scope ends.
template <class T>
class Restore {
public:
    // saved_ copies the old value before the body overwrites the slot. The slot must outlive this
    // object, as only a reference is kept.
    Restore(T& slot, T value) : slot_(slot), saved_(slot) { slot_ = std::move(value); }
    // Runs on exceptions too, so a formatting method that throws leaves no changed mode behind.
    ~Restore() { slot_ = std::move(saved_); }
    // A copy would write the saved value back a second time, at the end of another scope.
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    T& slot_;
    T saved_;
};

// Wraps a member function as a free function with the signature of Method. The cast is unchecked:
// the handle passed in must be a Handle of this namespace, as those made by utils_factory are.
template <std::string (Handle::*M)(const Params&)>
std::string member(Maketext::Handle& h, const Params& p) {
    return (static_cast<Handle&>(h).*M)(p);
}

// Binds the character code at compile time and ignores the parameters of the call, so output_amp
// and its like need no method of their own.
template <std::int64_t Code>
std::string chr_of(Maketext::Handle& h, const Params&) {
    return static_cast<Handle&>(h).output_chr(Code);
}

using Table = std::map<std::string_view, Method, std::less<>>;

// Maps the names usable in phrases to their functions. The keys are views of string literals and
// thus stay valid. An "output_x" entry can also be reached as "output" with "x" as its first
// argument.
const Table& utils_methods() {
    static const Table table = {
        {"numf", &member<&Handle::numf>},
        {"quant", &member<&Handle::quant>},
        {"numerate", &member<&Handle::numerate>},
        {"format_bytes", &member<&Handle::format_bytes>},
        {"join", &member<&Handle::join>},
        {"list_and", &member<&Handle::list_and>},
        {"list_or", &member<&Handle::list_or>},
        {"list_and_quoted", &member<&Handle::list_and_quoted>},
        {"list_or_quoted", &member<&Handle::list_or_quoted>},
        {"boolean", &member<&Handle::boolean>},
        {"is_defined", &member<&Handle::is_defined>},
        {"is_future", &member<&Handle::is_future>},
        {"comment", &member<&Handle::comment>},
        {"asis", &member<&Handle::asis>},
        {"output_asis", &member<&Handle::output_asis>},
        {"output_asis_for_tests", &member<&Handle::output_asis_for_tests>},
        {"datetime", &member<&Handle::datetime>},
        {"current_year", &member<&Handle::current_year>},
        {"convert", &member<&Handle::convert>},
        {"output_chr", &member<&Handle::output_chr>},
        {"output_amp", &chr_of<38>},
        {"output_lt", &chr_of<60>},
        {"output_gt", &chr_of<62>},
        {"output_apos", &chr_of<39>},
        {"output_quot", &chr_of<34>},
        {"output_shy", &chr_of<173>},
        {"output_nbsp", [](Maketext::Handle& h, const Params&) { return static_cast<Handle&>(h).output_nbsp(); }},
        {"output_encode_puny", &member<&Handle::output_encode_puny>},
        {"output_decode_puny", &member<&Handle::output_decode_puny>},
        {"output_inline", &member<&Handle::output_inline>},
        {"output_block", &member<&Handle::output_block>},
        {"output_sup", &member<&Handle::output_sup>},
        {"output_sub", &member<&Handle::output_sub>},
        {"output_strong", &member<&Handle::output_strong>},
        {"output_em", &member<&Handle::output_em>},
        {"output_underline", &member<&Handle::output_underline>},
        {"output_class", &member<&Handle::output_class>},
        {"output_img", &member<&Handle::output_img>},
        {"output_abbr", &member<&Handle::output_abbr>},
        {"output_acronym", &member<&Handle::output_acronym>},
        {"output_url", &member<&Handle::output_url>},
        {"output", &member<&Handle::output>},
    };
    return table;
}

// Adds nothing to Handle; it is the concrete type that utils_factory creates.
struct UtilsHandle final : Handle {
    UtilsHandle() = default;
};

}  // namespace

// The engine class comes first because the second class names it as its parent. The find_class
// tests make repeated calls harmless, as an existing definition is left alone. Neither class
// starts with a lexicon.
void ensure_defined() {
    if (!find_class(Maketext::CLASS_NAME))
        define_class(LanguageClass{std::string(Maketext::CLASS_NAME), {}, nullptr, {}, engine_factory()});
    if (!find_class(CLASS_NAME))
        define_class(LanguageClass{std::string(CLASS_NAME), {std::string(Maketext::CLASS_NAME)}, nullptr, {},
                                   utils_factory()});
}

// Every call of the returned function makes a new handle; sharing is done in get_handle.
Factory utils_factory() {
    return [] { return std::shared_ptr<Maketext::Handle>(std::make_shared<UtilsHandle>()); };
}

const std::vector<std::string>& formatting_method_names() {
    static const std::vector<std::string> names = [] {
        // "sprintf" is added by hand because it is not in the table of this file; the other names
        // follow in the sorted order of the map.
        std::vector<std::string> n{"sprintf"};
        for (const auto& [k, v] : utils_methods()) n.emplace_back(k);
        return n;
    }();
    return names;
}

// ---------------------------------------------------------------------------
// Handles, classes, tags

std::shared_ptr<Handle> Handle::get_handle(std::string_view base_class, const std::vector<std::string>& tags) {
    // Builds the cache key: base "App" with the tags "de" and "en" gives "App\nde,en", and without
    // tags "App\n_no_args_". The order of the tags matters, so "en,de" is a different handle.
    std::string sig;
    for (const auto& t : tags) sig += (sig.empty() ? "" : ",") + t;
    if (tags.empty()) sig = NO_TAGS_SIGNATURE;
    const std::string key = std::string(base_class) + "\n" + sig;
    auto& s = singletons();
    if (auto it = s.handles.find(key); it != s.handles.end()) {
        // A shared handle is handed out again, and with it its context, caches and settings.
        it->second->count_reuse();
        return it->second;
    }
    // The cast gives null if the class found does not build a Handle of this namespace. Null is
    // not cached, so the next call tries again.
    auto h = std::dynamic_pointer_cast<Handle>(Maketext::Handle::get_handle(base_class, tags));
    if (h) s.handles.emplace(key, h);
    return h;
}

// Forgets the handles but keeps the registered base directories. Handles still held by callers
// live on.
void Handle::_reset_singletons() { singletons().handles.clear(); }

// Cuts the class name at its last separator. A name without one, or whose front part is no defined
// class, counts as its own base.
std::string Handle::get_base_class() const {
    const std::string& name = class_name();
    auto pos = name.rfind(CLASS_SEPARATOR);
    if (pos == std::string::npos) return name;
    std::string base = name.substr(0, pos);
    return find_class(base) ? base : name;
}

// Takes what follows the last separator of the class name. For a class without a separator this is
// the whole name.
std::string Handle::get_language_tag() const {
    const std::string& name = class_name();
    auto pos = name.rfind(CLASS_SEPARATOR);
    return pos == std::string::npos ? name : name.substr(pos + CLASS_SEPARATOR.size());
}

std::shared_ptr<Locales> Handle::get_locales_obj(std::string_view tag_in) {
    const bool own = tag_in.empty();
    // The handle's own language has a fixed key, so the usual call without a tag needs no tag
    // normalising.
    const std::string key = own ? std::string("_main_") : normalise_tag(tag_in);
    if (auto it = locales_.find(key); it != locales_.end()) return it->second;
    const std::string tag = own ? normalise_tag(get_language_tag()) : key;
    // Tried from specific to general: for "de_at" first "de_at", then "de", then the fallback
    // locale in the same two steps, and the default tag last.
    std::vector<std::string> tries{tag, tag.substr(0, 2)};
    if (!fallback_locale.empty()) {
        const std::string f = normalise_tag(fallback_locale);
        tries.push_back(f);
        tries.push_back(f.substr(0, 2));
    }
    tries.emplace_back(DEFAULT_TAG);
    std::shared_ptr<Locales> obj;
    for (const auto& t : tries)
        if ((obj = Locales::create(t))) break;
    // Last resort if none of the candidates has locale data.
    if (!obj) obj = Locales::create("en");
    // Later calls return this same object. list_and_quoted depends on that, and a later change of
    // fallback_locale has no effect on keys already stored.
    locales_.emplace(key, obj);
    return obj;
}

std::optional<std::string> Handle::get_language_tag_name(std::string_view tag_in, bool native) {
    const std::string tag = tag_in.empty() ? get_language_tag() : normalise_tag(tag_in);
    // The handle's own language is named in that language, as is any language if native is set;
    // others are named in the language of this handle.
    if (native || tag == normalise_tag(get_language_tag())) return Locales::get_native_language_from_code(tag);
    return get_locales_obj()->get_language_from_code(tag);
}

std::optional<std::string> Handle::get_html_dir_attr(std::string_view value, bool is_tag) {
    // The value is either a tag to look up or already an orientation. An empty value means the
    // handle's own language in both cases.
    std::string orientation = is_tag || value.empty() ? get_language_tag_character_orientation(value) : std::string(value);
    if (orientation == "right-to-left") return std::string("rtl");
    // Left-to-right is not reported as "ltr": the result is empty for everything but
    // right-to-left.
    return std::nullopt;
}

std::string Handle::get_locale_display_pattern(std::string_view tag) {
    if (!tag.empty()) return get_locales_obj(tag)->get_locale_display_pattern();
    return get_locales_obj()->get_locale_display_pattern();
}

std::string Handle::get_language_tag_character_orientation(std::string_view tag) {
    return Locales::get_character_orientation_from_code_fast(tag.empty() ? normalise_tag(get_language_tag())
                                                                         : normalise_tag(tag));
}

Handle::LangNames Handle::lang_names_hashref(const std::vector<std::string>& tags_in) {
    std::vector<std::string> tags = tags_in.empty() ? list_available_locales() : tags_in;
    // The default language is part of the result whatever the caller lists; a second mention is
    // skipped below.
    tags.insert(tags.begin(), std::string(DEFAULT_TAG));
    LangNames out;
    auto data = get_locales_obj();
    for (const auto& raw : tags) {
        const std::string tag = normalise_tag(raw);
        // Compared after normalising, so two spellings of one tag give one entry.
        if (out.names.count(tag)) continue;
        auto native = Locales::get_native_language_from_code(tag);
        auto name = data->get_language_from_code(tag);
        // The name in this handle's language is preferred and the native name is the substitute. A
        // tag with neither is left out of all three maps.
        if (name) out.names[tag] = *name;
        else if (native) out.names[tag] = *native;
        else continue;
        // The native map can be smaller than the names map, which is why
        // lang_names_hashref_native_only looks an entry up before using it.
        if (native) out.native[tag] = *native;
        out.orientation[tag] = Locales::get_character_orientation_from_code_fast(tag);
    }
    return out;
}

Handle::LangNames Handle::lang_names_hashref_native_only(const std::vector<std::string>& tags) {
    LangNames out = lang_names_hashref(tags);
    // A language without a native name keeps its name in the handle's language.
    for (auto& [tag, name] : out.names)
        if (auto it = out.native.find(tag); it != out.native.end()) name = it->second;
    return out;
}

Handle::LangNames Handle::loadable_lang_names_hashref(const std::vector<std::string>& tags) {
    LangNames out = lang_names_hashref(tags);
    for (auto it = out.names.begin(); it != out.names.end();) {
        // The test obtains a handle for each tag, and the handles it obtains stay in the shared
        // cache.
        if (langtag_is_loadable(it->first)) {
            ++it;
            continue;
        }
        // The other two maps are cleaned first, because erasing from names destroys the key that
        // it->first refers to.
        out.native.erase(it->first);
        out.orientation.erase(it->first);
        it = out.names.erase(it);
    }
    return out;
}

std::shared_ptr<Maketext::Handle> Handle::langtag_is_loadable(std::string_view tag) {
    const std::string want = normalise_tag(tag);
    // Malformed tags are turned away before a class is looked up for them.
    if (!is_safe_tag(want)) return nullptr;
    auto h = base_handle_for({want});
    if (!h) return nullptr;
    auto lt = h->language_tag();
    // The lookup may settle for another language. If "fr" is wanted and the handle found speaks
    // "en", French does not count as loadable.
    if (!lt || normalise_tag(*lt) != want) return nullptr;
    return h;
}

std::shared_ptr<Maketext::Handle> Handle::base_handle_for(const std::vector<std::string>& tags) {
    return get_handle(get_base_class(), tags);
}

void Handle::make_alias(const std::vector<std::string>& packages, bool is_base_class) {
    const LanguageClass* target = is_base_class ? find_class(get_base_class()) : &language_class();
    if (!target) return;
    // Works on a copy, because define_class changes the registry that target points into.
    const LanguageClass copy = *target;
    for (const auto& pkg : packages) {
        // Alias names may hold ASCII letters, digits, "_" and ":". Other names are skipped
        // silently, as is the name of the class itself.
        const bool ok = !pkg.empty() && std::all_of(pkg.begin(), pkg.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':';
        });
        if (!ok || pkg == copy.name) continue;
        // Copying the pointer makes alias and original share one lexicon, so entries added to it
        // later show up under both names. If the original has no lexicon yet, there is nothing to
        // share and the two stay separate.
        define_class(LanguageClass{pkg, copy.isa, copy.lexicon, copy.encoding, copy.factory});
    }
}

void Handle::append_to_lexicons(const std::map<std::string, std::map<std::string, std::string>>& tables) {
    const std::string base = get_base_class();
    for (const auto& [tag, table] : tables) {
        // The special base tag addresses the base class itself; any other tag addresses the class
        // below it.
        const std::string name = tag == BASE_CLASS_TAG ? base : base + std::string(CLASS_SEPARATOR) + normalise_tag(tag);
        if (tag != BASE_CLASS_TAG && !is_safe_tag(normalise_tag(tag))) continue;
        // A class not yet defined is loaded first; if that fails, its table is skipped and the
        // others still go in.
        if (!find_class(name) && !_try_use(name)) continue;
        const LanguageClass* cls = find_class(name);
        if (!cls) continue;
        std::shared_ptr<Lexicon> lex = cls->lexicon;
        // A class without a lexicon is defined anew with an empty one. lex keeps pointing to it,
        // so the entries below land in the lexicon just registered.
        if (!lex) {
            LanguageClass copy = *cls;
            copy.lexicon = lex = std::make_shared<Lexicon>();
            define_class(std::move(copy));
        }
        for (const auto& [k, v] : table) lex->set(k, v);
    }
    // Phrases already looked up may be cached with their earlier text, so the cache goes once the
    // tables are in.
    clear_cache();
}

namespace {

// Gives null if the class, its lexicon or the backing is absent, or if the backing takes no extra
// tables. The callers report that as nullopt, apart from true and false.
LexiconBacking* table_backing(const LanguageClass* cls) {
    if (!cls || !cls->lexicon) return nullptr;
    LexiconBacking* b = cls->lexicon->backing();
    return b && b->can_add_tables() ? b : nullptr;
}

}  // namespace

std::optional<bool> Handle::add_lexicon_override_hash(std::string_view tag, std::string name,
                                                      std::map<std::string, std::string> table) {
    // An empty tag or the handle's own language selects its own class. Any other tag selects the
    // base class, not the class of that language.
    const bool own = tag.empty() || normalise_tag(tag) == normalise_tag(get_language_tag());
    LexiconBacking* b = table_backing(own ? &language_class() : find_class(get_base_class()));
    if (!b) return std::nullopt;
    clear_cache();
    // With this flag set, a name already present counts as success and the new table is dropped.
    if (add_lex_hash_silent_if_already_added && b->has_lookup_hash(name)) return true;
    return b->add_lookup_override_hash(std::move(name), std::move(table));
}

std::optional<bool> Handle::add_lexicon_fallback_hash(std::string_view tag, std::string name,
                                                      std::map<std::string, std::string> table) {
    // Chooses the class and answers just as add_lexicon_override_hash does; only the kind of
    // lookup table differs.
    const bool own = tag.empty() || normalise_tag(tag) == normalise_tag(get_language_tag());
    LexiconBacking* b = table_backing(own ? &language_class() : find_class(get_base_class()));
    if (!b) return std::nullopt;
    clear_cache();
    if (add_lex_hash_silent_if_already_added && b->has_lookup_hash(name)) return true;
    return b->add_lookup_fallback_hash(std::move(name), std::move(table));
}

std::optional<bool> Handle::del_lexicon_hash(std::string_view tag, std::string_view name) {
    clear_cache();
    if (tag == ALL_TAGS) {
        LexiconBacking* base = table_backing(find_class(get_base_class()));
        LexiconBacking* lang = table_backing(&language_class());
        if (!base && !lang) return std::nullopt;
        bool removed = false;
        // The deletion stands left of "||", so it is carried out whatever was removed before.
        if (base) removed = base->del_lookup_hash(name) || removed;
        // Both classes can have the same backing, as when the handle is of the base class itself;
        // the comparison avoids a second deletion there.
        if (lang && lang != base) removed = lang->del_lookup_hash(name) || removed;
        // True if at least one of the two had the table; nullopt above means that neither can hold
        // such tables.
        return removed;
    }
    const bool own = tag.empty() || normalise_tag(tag) == normalise_tag(get_language_tag());
    LexiconBacking* b = table_backing(own ? &language_class() : find_class(get_base_class()));
    if (!b) return std::nullopt;
    return b->del_lookup_hash(name);
}

void Handle::remove_key_from_lexicons(std::string_view key) {
    // Reaches all lexicons this class draws on, including shared ones, so other handles that use
    // them see the change as well.
    for (Lexicon* lex : _lex_refs(class_name())) {
        // "_AUTO" is a flag of the lexicon and not an entry, so it is switched off instead of
        // removed.
        if (key == "_AUTO") lex->auto_lexicon = false;
        else lex->remove(key);
    }
}

std::optional<std::string> Handle::get_base_class_dir() {
    auto& dirs = singletons().base_dirs;
    auto it = dirs.find(get_base_class());
    if (it == dirs.end()) return std::nullopt;
    return it->second;
}

// Registers the directory for all handles of that base class and replaces an earlier one.
void Handle::set_base_class_dir(std::string base_class, std::string dir) {
    singletons().base_dirs.insert_or_assign(std::move(base_class), std::move(dir));
}

std::vector<std::string> Handle::list_available_locales() {
    auto dir = get_base_class_dir();
    // Without a registered directory the list is empty; a registered directory that cannot be
    // opened throws instead.
    if (!dir) return {};
    const std::string path = Orvane::Paths::resolve(*dir);
    DIR* d = ::opendir(path.c_str());
    if (!d) throw Orvane::Exception::IO::DirectoryOpenError({{"path", path}, {"error", errno}});
    std::vector<std::string> out;
    while (const dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        // Only lexicon files count: "de.cdb" gives the tag "de".
        if (!name.ends_with(".cdb")) continue;
        std::string tag(name.substr(0, name.size() - 4));
        // File names that make no valid tag are passed over.
        if (is_safe_tag(tag)) out.push_back(std::move(tag));
    }
    ::closedir(d);
    // readdir gives no fixed order; sorting makes the result repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<std::string> Handle::get_asset(const std::function<std::optional<std::string>(const std::string&)>& fn,
                                             std::string_view tag_in) {
    const std::string tag = tag_in.empty() ? normalise_tag(get_language_tag()) : normalise_tag(tag_in);
    if (!is_safe_tag(tag))
        throw Orvane::Exception::Error::raw<Orvane::Exception::InvalidParameter>(
            "The language tag “" + tag + "” may hold only letters, digits and “_”.");
    // Remembers the tags already offered to fn, so one that turns up again in the fallback list is
    // not tried twice.
    std::set<std::string> tried{tag};
    if (auto r = fn(tag)) return r;
    std::vector<std::string> fallbacks;
    // Whether locale data exists for the tag is found out once and kept in the handle.
    auto has = has_fallback_list_.find(tag);
    if (has == has_fallback_list_.end()) has = has_fallback_list_.emplace(tag, Locales::create(tag) != nullptr).first;
    if (has->second) {
        fallbacks = Locales::get_fallback_list(tag);
    } else {
        // Without locale data the part before "_" is tried, then the default: "xx_yy" gives "xx"
        // and the default tag. "i" is skipped, since it is only the prefix of registered tags and
        // no language.
        const std::string super = tag.substr(0, tag.find('_'));
        if (super != tag && super != "i") fallbacks.push_back(super);
        fallbacks.emplace_back(DEFAULT_TAG);
    }
    for (const auto& f : fallbacks) {
        if (!tried.insert(f).second || !is_safe_tag(f)) continue;
        // The first tag for which fn gives a value wins; the rest are not asked.
        if (auto r = fn(f)) return r;
    }
    return std::nullopt;
}

std::optional<std::string> Handle::asset(const std::string& path_format, const std::string& result_format, bool dir) {
    auto& cache = dir ? asset_dir_cache_ : asset_file_cache_;
    // The separator keeps the pairs ("ab", "c") and ("a", "bc") from sharing a key.
    const std::string key = path_format + '\x1f' + result_format;
    // A failed search is cached too, so a file created afterwards is found only once delete_cache
    // has been called.
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    auto found = get_asset(
        [&](const std::string& tag) -> std::optional<std::string> {
            std::string path = path_format;
            replace_all(path, "%s", tag);
            struct stat st {};
            // stat follows symbolic links, so a link to a file counts as a file.
            if (::stat(Orvane::Paths::resolve(path).c_str(), &st) != 0) return std::nullopt;
            if (dir ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return std::nullopt;
            // The test uses path_format and the answer uses result_format: if "img/%s.png" exists
            // for "de", the result format "%s-logo" gives "de-logo".
            std::string result = result_format;
            replace_all(result, "%s", tag);
            return result;
        });
    cache.emplace(key, found);
    return found;
}

std::optional<std::string> Handle::get_asset_file(const std::string& path_format, const std::string& result_format) {
    return asset(path_format, result_format, false);
}

std::optional<std::string> Handle::get_asset_dir(const std::string& path_format, const std::string& result_format) {
    return asset(path_format, result_format, true);
}

// An empty name clears all five caches, and an unknown name clears nothing.
void Handle::delete_cache(std::string_view name) {
    if (name.empty() || name == "makethis") makethis_cache_.clear();
    if (name.empty() || name == "makethis_base") makethis_base_.reset();
    if (name.empty() || name == "get_asset_file") asset_file_cache_.clear();
    if (name.empty() || name == "get_asset_dir") asset_dir_cache_.clear();
    if (name.empty() || name == "format_bytes") format_bytes_cache_.clear();
}

std::map<std::string, std::string> Handle::get_grapheme_helper_hashref() {
    static const std::map<std::string, std::string> graphemes = {
        {"bullet", "\u2022"},       {"copyright", "\u00A9"},   {"ellipsis", "\u2026"},
        {"em_dash", "\u2014"},      {"en_dash", "\u2013"},     {"left_arrow", "\u2190"},
        {"left_double_quote", "\u201C"}, {"nbsp", "\u00A0"},   {"registered", "\u00AE"},
        {"right_arrow", "\u2192"},  {"right_double_quote", "\u201D"}, {"trademark", "\u2122"},
    };
    return graphemes;
}

// ---------------------------------------------------------------------------
// init, failure handler, makethis

void Handle::init() {
    // The base class sets itself up first, so the settings below are not overwritten by it.
    Maketext::Handle::init();
    // With the flag off, a lexicon no longer accepts a missing phrase as its own translation,
    // unless auto_mode overrides it.
    remove_key_from_lexicons("_AUTO");
    if (const LanguageClass* base = find_class(get_base_class()); base && !base->encoding.empty())
        set_encoding(base->encoding);
    // Applied after the encoding of the base class, so the one of the language class wins if both
    // are set.
    if (!language_class().encoding.empty()) set_encoding(language_class().encoding);
    // The handler captures nothing and receives the handle as an argument, so the handle holds no
    // reference to itself.
    fail_with(FailCallable([](Maketext::Handle& h, std::string_view phrase, const Args& args) {
        return static_cast<Handle&>(h).failure_handler(phrase, args);
    }));
}

std::string Handle::failure_handler(std::string_view phrase_in, const Args& args) {
    const std::string phrase(phrase_in);
    if (get_key_from_lookup)
        if (auto text = get_key_from_lookup(*this, phrase, args)) return *text;
    if (log_phantom_key) log_phantom_key(*this, phrase, args);
    // In auto mode the phrase may stand for itself, so the maketext call below does not end up in
    // this handler again. The old mode returns when the handler is left.
    Restore<std::optional<bool>> on(auto_mode, true);
    if (!phrase.empty() && phrase[0] == RESERVED_CHAR) {
        // Auto mode does not cover phrases that begin with the reserved character, so such a
        // phrase is stored as its own plain text and returned uncompiled.
        store(phrase, Value{phrase, nullptr});
        return phrase;
    }
    return maketext(Phrase::trusted(phrase), args);
}

std::string Handle::makethis(Phrase message, const Args& args) {
    const std::string_view m = message.text();
    auto it = makethis_cache_.find(m);
    // The message is compiled without a look into the lexicons, and only the first time it is
    // seen.
    if (it == makethis_cache_.end()) it = makethis_cache_.emplace(std::string(m), compile_for_cache(m)).first;
    // Runs on a copy, which stays valid if a called method clears the cache meanwhile.
    Value hold = it->second;
    return run(hold, m, args);
}

std::string Handle::makethis_base(Phrase message, const Args& args) {
    // The base handle is chosen on first use; a later change of fallback_locale takes effect only
    // after delete_cache("makethis_base").
    if (!makethis_base_)
        makethis_base_ = base_handle_for({fallback_locale.empty() ? std::string(DEFAULT_TAG) : fallback_locale});
    // This handle does the work itself if no base handle was found or if it is the base handle.
    if (auto* base = dynamic_cast<Handle*>(makethis_base_.get()); base && base != this)
        return base->makethis(message, args);
    return makethis(message, args);
}

// Returns the stored text uncompiled, without running its bracket calls, and does not call the
// failure handler.
std::string Handle::text(Phrase phrase_) const {
    const std::string_view phrase = phrase_.text();
    const bool reserved = !phrase.empty() && phrase[0] == RESERVED_CHAR;
    for (const Lexicon* lex : _lex_refs(class_name())) {
        // An empty entry means that the phrase is its own translation.
        if (auto stored = lex->get(phrase)) return stored->empty() ? std::string(phrase) : std::string(*stored);
        // The search stops at the first lexicon that lacks the phrase while auto mode is on, even
        // if a later lexicon has an entry.
        if (!reserved && auto_mode.value_or(lex->auto_lexicon)) return std::string(phrase);
    }
    return std::string(phrase);
}

std::optional<std::string> Handle::get(Phrase phrase, const Args& args) {
    std::string t = maketext(phrase, args);
    // An empty result stays empty instead of becoming a lone newline, so say prints nothing for
    // it.
    if (t.empty()) return std::nullopt;
    return t + "\n";
}

void Handle::print(Phrase phrase, const Args& args) {
    const std::string t = maketext(phrase, args);
    // Written by length, so "%" has no special meaning and zero bytes are kept.
    std::fwrite(t.data(), 1, t.size(), stdout);
}

void Handle::say(Phrase phrase, const Args& args) {
    if (auto t = get(phrase, args)) std::fwrite(t->data(), 1, t->size(), stdout);
}

// ---------------------------------------------------------------------------
// Contexts

Context Handle::context() {
    // Decided on first use and then kept: a terminal on standard input gives the ANSI context,
    // anything else HTML.
    if (context_ == Context::Unset) context_ = ::isatty(0) ? Context::Ansi : Context::Html;
    return context_;
}

std::string Handle::get_context() {
    switch (context()) {
    case Context::Ansi: return "ansi";
    case Context::Html: return "html";
    default: return "plain";
    }
}

std::optional<std::string> Handle::set_context(std::optional<std::string_view> name) {
    Context next;
    // No name at all means plain. An unknown name returns nullopt and leaves the context
    // unchanged.
    if (!name || *name == "plain") next = Context::Plain;
    else if (*name == "html") next = Context::Html;
    else if (*name == "ansi") next = Context::Ansi;
    else return std::nullopt;
    // Read before the change. If the context was still open, this call settles it first.
    std::string previous = get_context();
    context_ = next;
    return previous;
}

std::string Handle::maketext_html_context(Phrase phrase, const Args& args) {
    // Puts back the exact earlier state: a context that was still Unset becomes Unset again and is
    // detected on its next use.
    Restore<Context> in(context_, Context::Html);
    return maketext(phrase, args);
}

std::string Handle::maketext_ansi_context(Phrase phrase, const Args& args) {
    Restore<Context> in(context_, Context::Ansi);
    return maketext(phrase, args);
}

std::string Handle::maketext_plain_context(Phrase phrase, const Args& args) {
    Restore<Context> in(context_, Context::Plain);
    return maketext(phrase, args);
}

// ---------------------------------------------------------------------------
// Numbers and plurals

Method Handle::find_method(std::string_view name) const {
    const Table& t = utils_methods();
    // Names in this table hide methods of the same name in the base class; "sprintf" is found only
    // there.
    if (auto it = t.find(name); it != t.end()) return it->second;
    return Maketext::Handle::find_method(name);
}

std::string Handle::numf(double number, std::optional<int> max_places) {
    return get_locales_obj()->get_formatted_decimal(number, max_places);
}

std::string Handle::numf(const Params& p) {
    std::optional<int> places;
    // Negative places count as 0; without a second argument the locale data chooses.
    if (p.defined(1)) places = static_cast<int>(std::max<std::int64_t>(0, V::to_integer(p[1])));
    return numf(V::to_number(p[0]), places);
}

std::string Handle::quant(const Params& p) {
    auto [number, places] = number_with_precision(p[0]);
    auto data = get_locales_obj();
    // The same number of places goes into the formatting and into the choice of the plural form,
    // so both are based on one precision.
    const std::string formatted = data->get_formatted_decimal(number, places);
    // Without plural forms only the formatted number is returned.
    if (p.size() < 2) return formatted;
    std::vector<std::string> forms;
    for (std::size_t i = 1; i < p.size(); ++i) forms.push_back(p.text(i));
    auto choice = data->get_plural_form(number, forms, places);
    // A form with the placeholder decides itself where the number stands: "%s bytes" with 5 gives
    // "5 bytes".
    if (choice.form.find(NUMBER_PLACEHOLDER) != std::string::npos) {
        replace_all(choice.form, NUMBER_PLACEHOLDER, formatted);
        return choice.form;
    }
    // A special form for zero, such as "no files", stands without the number.
    if (number == 0 && choice.zero_form) return choice.form;
    // Otherwise the number goes in front: 5 with the form "files" gives "5 files".
    return formatted + " " + choice.form;
}

std::string Handle::numerate(const Params& p) {
    auto [number, places] = number_with_precision(p[0]);
    // Returns only the chosen word form, so without forms there is nothing to return; quant gives
    // the number there.
    if (p.size() < 2) return {};
    auto data = get_locales_obj();
    std::vector<std::string> forms;
    for (std::size_t i = 1; i < p.size(); ++i) forms.push_back(p.text(i));
    auto choice = data->get_plural_form(number, forms, places);
    if (choice.form.find(NUMBER_PLACEHOLDER) != std::string::npos)
        replace_all(choice.form, NUMBER_PLACEHOLDER, data->get_formatted_decimal(number, places));
    return choice.form;
}

std::string Handle::format_bytes(double bytes, std::optional<int> max_places) {
    const int places = std::max(0, max_places.value_or(2));
    // The size without its sign chooses the unit; the sign comes back through bytes in the result.
    const double size = std::fabs(bytes);
    if (size < 1024) {
        const std::string key = V::number_text(bytes) + "|" + std::to_string(places);
        if (auto it = format_bytes_cache_.find(key); it != format_bytes_cache_.end()) return it->second;
        // Number and places travel as one list in the first argument, which number_with_precision
        // takes apart again when quant runs.
        std::string text = maketext(BYTES_PHRASE, {json::array({bytes, places})});
        format_bytes_cache_.emplace(key, text);
        return text;
    }
    static constexpr std::string_view UNITS[] = {"KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
    std::size_t power = 0;
    double divisor = 1024.0;
    // For 5242880 the first test (at least 1048576) moves on to MB, the second (at least
    // 1073741824) fails, and 5242880 / 1048576 gives 5. The bound on power keeps still larger
    // sizes in YB.
    while (power + 1 < std::size(UNITS) && size >= divisor * 1024.0) {
        divisor *= 1024.0;
        ++power;
    }
    // The non-breaking space keeps number and unit on one line.
    return numf(bytes / divisor, places) + output_nbsp() + std::string(UNITS[power]);
}

std::string Handle::format_bytes(const Params& p) {
    std::optional<int> places;
    if (p.defined(1)) places = static_cast<int>(std::max<std::int64_t>(0, V::to_integer(p[1])));
    // A missing or undefined size is formatted as 0 bytes.
    return format_bytes(p.defined(0) ? V::to_number(p[0]) : 0.0, places);
}

std::string Handle::output_nbsp() { return context() == Context::Html ? "&nbsp;" : "\u00A0"; }

// ---------------------------------------------------------------------------
// Lists and conditional texts

std::string Handle::join(const Params& p) {
    const std::string sep = p.text(0);
    std::vector<std::string> items;
    // Lists among the arguments are unpacked: the separator ", " with ["a", "b"] and "c" gives "a,
    // b, c".
    for (std::size_t i = 1; i < p.size(); ++i) flatten_into(items, p[i]);
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? sep : "") + items[i];
    return out;
}

std::string Handle::list_and(const Params& p) {
    std::vector<std::string> items;
    // Each argument may be a list or a single value; the locale data then adds the commas and the
    // "and" of its language.
    for (std::size_t i = 0; i < p.size(); ++i) flatten_into(items, p[i]);
    return get_locales_obj()->get_list_and(items);
}

std::string Handle::list_or(const Params& p) {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < p.size(); ++i) flatten_into(items, p[i]);
    return get_locales_obj()->get_list_or(items);
}

std::string Handle::list_and_quoted(const Params& p) {
    auto data = get_locales_obj();
    // list_and fetches the same cached locale object again and so sees this mode. data is declared
    // first, so the object still exists when the old mode is written back.
    Restore<std::string> mode(data->list_quote_mode, "all");
    return list_and(p);
}

std::string Handle::list_or_quoted(const Params& p) {
    auto data = get_locales_obj();
    // Must be the object that list_or will use, for the same reason as in list_and_quoted.
    Restore<std::string> mode(data->list_quote_mode, "all");
    return list_or(p);
}

std::string Handle::boolean(const Params& p) {
    if (V::is_true(p[0])) return p.text_with_vars(1);
    // The texts are for true, false and undefined in that order. Without the third one, an
    // undefined value gets the text for false.
    if (!p.defined(0) && p.size() > 3) return p.text_with_vars(3);
    return p.text_with_vars(2);
}

std::string Handle::is_defined(const Params& p) {
    if (!p.defined(0)) return p.text_with_vars(2);
    // The optional last text is for a value that is defined but false; without it such a value
    // gets the text for defined.
    if (!V::is_true(p[0]) && p.size() > 3) return p.text_with_vars(3);
    return p.text_with_vars(1);
}

std::string Handle::is_future(const Params& p) {
    const json& d = p[0];
    double epoch;
    const std::string s = V::to_text(d);
    // Numbers and texts of digits and dots are epoch seconds. Other forms, such as an epoch with a
    // zone, go through date_of, whose zone does not matter for the comparison.
    if (d.is_number()) epoch = d.get<double>();
    else if (!s.empty() && s.find_first_not_of("0123456789.") == std::string::npos) epoch = V::to_number(std::string_view(s));
    else epoch = date_of(d).first;
    // A time equal to now does not count as future.
    return epoch > now_epoch() ? p.text_with_vars(1) : p.text_with_vars(2);
}

std::string Handle::asis(const Params& p) {
    json name = "asis";
    // Puts "asis" in front of the arguments, so that output treats the call like "output" with
    // "asis" and expands lexicon text the same way. The item only points to name, which therefore
    // has to live until output returns.
    std::vector<Params::Item> items{{&name, false}};
    items.insert(items.end(), p.items().begin(), p.items().end());
    return output(Params(std::move(items), p.call_args()));
}

// ---------------------------------------------------------------------------
// Dates

std::string Handle::datetime(double epoch, std::string_view zone, std::string_view format) {
    auto data = get_locales_obj();
    std::optional<std::string> pattern;
    // The format is resolved in steps: empty means the long date, then a named pattern is tried,
    // then a skeleton, and at last the text itself serves as the pattern.
    if (format.empty()) pattern = data->named_date_pattern("date_format_long");
    else if (!(pattern = data->named_date_pattern(format))) pattern = data->skeleton_pattern(format);
    if (!pattern) pattern = std::string(format);
    const std::string z = safe_zone(zone) ? std::string(zone) : std::string(DEFAULT_ZONE);
    return data->format_date(epoch, z, *pattern);
}

std::string Handle::datetime(const Params& p) {
    auto [epoch, zone] = date_of(p[0]);
    return datetime(epoch, zone, p.text(1));
}

// Uses the year in UTC, which can differ from the local one for some hours around New Year.
std::string Handle::current_year(const Params&) { return datetime(now_epoch(), DEFAULT_ZONE, "yyyy"); }

std::string Handle::convert(const Params&) {
    throw Orvane::Exception::Error::raw<Orvane::Exception::Unsupported>(
        "The formatting method “convert” is not supported.");
}

// ---------------------------------------------------------------------------
// Characters

std::string Handle::output_chr(std::int64_t code) {
    // Negative codes, surrogates and codes beyond Unicode have no character and give an empty
    // text.
    if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
    if (context() == Context::Html) {
        switch (code) {
        // Several codes share one entity: 147 and 148 come out like 34, and 145 and 146 like 39
        // below.
        case 34: case 147: case 148: return "&quot;";
        case 38: return "&amp;";
        case 39: case 145: case 146: return "&#39;";
        case 60: return "&lt;";
        case 62: return "&gt;";
        case 173: return "&shy;";
        default: break;
        }
    }
    std::string c;
    UTF8::append_code_point(c, static_cast<std::uint32_t>(code));
    // ASCII is returned as it is; higher codes are converted to the encoding of the handle.
    return code > 127 ? encode_in(c, encoding()) : c;
}

std::string Handle::output_chr(const Params& p) {
    // Digits are read as a code, not as characters: "65" gives "A", and "7" gives the control
    // character 7.
    if (auto code = char_code(p[0])) return output_chr(*code);
    const std::string s = p.text(0);
    // Anything other than exactly one character gives an empty text.
    if (code_points(s) != 1) return {};
    if (context() != Context::Html) return s;
    // One byte is enough here, since the first byte of a multi-byte character matches none of the
    // cases.
    switch (s[0]) {
    case '"': return output_chr(34);
    case '&': return output_chr(38);
    case '\'': return output_chr(39);
    case '<': return output_chr(60);
    case '>': return output_chr(62);
    default: return s;
    }
}

namespace {

// The text's IDNA form (to ASCII or back); in an address, of its domain.
std::string puny(const std::string& text, bool encode) {
    std::string prefix, domain = text;
    // Everything up to the last "@" is kept unchanged and only the rest is converted, for example
    // "bücher" to "xn--bcher-kva".
    if (auto at = text.rfind('@'); at != std::string::npos) {
        prefix = text.substr(0, at + 1);
        domain = text.substr(at + 1);
    }
    if (domain.empty()) return text;
    char* out = nullptr;
    const int rc = encode ? idn2_to_ascii_8z(domain.c_str(), &out, IDN2_NONTRANSITIONAL)
                          : idn2_to_unicode_8z8z(domain.c_str(), &out, 0);
    // Text that cannot be converted is returned unchanged, after any memory the library handed out
    // has been freed.
    if (rc != IDN2_OK || !out) {
        if (out) idn2_free(out);
        return text;
    }
    std::string result = prefix + out;
    // The library allocated out, so it is freed here, once its text has been copied into result.
    idn2_free(out);
    return result;
}

}  // namespace

std::string Handle::output_encode_puny(const Params& p) { return puny(p.text(0), true); }
std::string Handle::output_decode_puny(const Params& p) { return puny(p.text(0), false); }

// ---------------------------------------------------------------------------
// Markup

std::string escape_attr(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '"') out += "&quot;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

std::string make_attr_str(const Params& list, const std::set<std::string, std::less<>>& drop,
                          const std::map<std::string, std::string>& add) {
    std::string out;
    std::set<std::string, std::less<>> used;
    auto emit = [&](const std::string& name, const std::string& value) {
        // Names in drop are those the caller writes itself; skipping them avoids a second
        // attribute of the same name.
        if (drop.count(name) || !valid_attr_name(name)) return;
        std::string v = value;
        // The built-in value goes in front of the given one: "initialism" and the class "big" give
        // class="initialism big".
        if (auto it = add.find(name); it != add.end()) {
            v = it->second + " " + value;
            used.insert(name);
        }
        out += " " + name + "=\"" + escape_attr(v) + "\"";
    };
    std::size_t count = list.size();
    const json* further = nullptr;
    // An object in last place holds further attributes and is not part of the name and value
    // pairs.
    if (count > 0 && list[count - 1].is_object()) {
        further = &list[count - 1];
        --count;
    }
    // With an odd count the first item has no partner and is skipped: three items are read as the
    // pair (1, 2).
    for (std::size_t i = count % 2; i + 1 < count; i += 2) emit(list.text(i), list.text(i + 1));
    if (further)
        for (const auto& [k, v] : further->items()) emit(k, V::to_text(v));
    // Writes the built-in attributes for which the call gave no value; those merged above are in
    // used.
    for (const auto& [k, v] : add)
        if (!used.count(k) && !drop.count(k) && valid_attr_name(k)) out += " " + k + "=\"" + escape_attr(v) + "\"";
    return out;
}

bool is_script_url(std::string_view url) {
    // Browsers decode character references in attribute values and ignore
    // white space and control characters inside a scheme.
    std::string s;
    // s collects the beginning of the address with references decoded. 32 characters are more than
    // enough, as the longest scheme tested has ten.
    for (std::size_t i = 0; i < url.size() && s.size() < 32;) {
        const char c = url[i];
        if (c == '&') {
            std::size_t j = i + 1;
            std::uint32_t cp = 0;
            bool ok = false;
            if (j < url.size() && url[j] == '#') {
                ++j;
                // "&#106;" is decimal and "&#x6A;" hexadecimal; both give 106, the letter "j".
                const bool hex = j < url.size() && (url[j] == 'x' || url[j] == 'X');
                if (hex) ++j;
                const std::size_t start = j;
                // Stops once the value is beyond Unicode. The largest value that is still extended
                // is 0x10FFFF, and 16 times that fits into 32 bits.
                while (j < url.size() && std::isxdigit(static_cast<unsigned char>(url[j])) &&
                       (hex || std::isdigit(static_cast<unsigned char>(url[j]))) && cp < 0x110000) {
                    cp = cp * (hex ? 16 : 10) +
                         static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(url[j]))
                                                        ? url[j] - '0'
                                                        : (std::tolower(static_cast<unsigned char>(url[j])) - 'a' + 10));
                    ++j;
                }
                // "&#" without digits is no reference; its "&" is then copied like any other
                // character.
                ok = j > start;
            } else {
                std::size_t start = j;
                while (j < url.size() && std::isalpha(static_cast<unsigned char>(url[j]))) ++j;
                const std::string name = lower(std::string(url.substr(start, j - start)));
                if (name == "colon") {
                    cp = ':';
                    ok = true;
                } else if (name == "tab" || name == "newline") {
                    // Counts as a space, which the test below drops, just as a literal tab or
                    // newline is dropped.
                    cp = ' ';
                    ok = true;
                }
            }
            if (ok) {
                // The closing semicolon is optional, as in browsers.
                if (j < url.size() && url[j] == ';') ++j;
                // Decoded white space and control characters vanish. Codes from 0x7F up become
                // "?", so they stay in the scheme as a character that matches none of the tested
                // names.
                if (cp > 0x20 && cp < 0x7F) s += static_cast<char>(cp);
                else if (cp >= 0x7F) s += '?';
                i = j;
                continue;
            }
        }
        const unsigned char u = static_cast<unsigned char>(c);
        // Literal characters are put in lower case, and white space and control characters are
        // skipped.
        if (u > 0x20 && u != 0x7F) s += static_cast<char>(std::tolower(u));
        ++i;
    }
    // The scheme is what precedes the first colon. "Java Script:x" has become "javascript:x" and
    // matches, while "page?t=1:2" gives "page?t=1" and does not.
    const auto colon = s.find(':');
    if (colon == std::string::npos) return false;
    const std::string scheme = s.substr(0, colon);
    return scheme == "javascript" || scheme == "vbscript" || scheme == "data";
}

std::string Handle::markup(std::string_view element, const Params& p, std::map<std::string, std::string> add) {
    // The text is inserted without escaping, so it can contain markup from nested calls. Only
    // attribute values are escaped.
    const std::string text = p.text_with_vars(0);
    if (context() != Context::Html) return text;
    return "<" + std::string(element) + make_attr_str(p.tail(1), {}, add) + ">" + text + "</" +
           std::string(element) + ">";
}

std::string Handle::output_inline(const Params& p) { return markup("span", p); }
std::string Handle::output_block(const Params& p) { return markup("div", p); }
std::string Handle::output_sup(const Params& p) { return markup("sup", p); }
std::string Handle::output_sub(const Params& p) { return markup("sub", p); }

std::string Handle::output_strong(const Params& p) {
    if (context() == Context::Ansi) return std::string(ANSI_BOLD) + p.text_with_vars(0) + std::string(ANSI_RESET);
    return markup("strong", p);
}

std::string Handle::output_em(const Params& p) {
    if (context() == Context::Ansi) return std::string(ANSI_ITALIC) + p.text_with_vars(0) + std::string(ANSI_RESET);
    return markup("em", p);
}

std::string Handle::output_underline(const Params& p) {
    if (context() == Context::Ansi) return std::string(ANSI_UNDERLINE) + p.text_with_vars(0) + std::string(ANSI_RESET);
    // A style given in the call is appended to this one by make_attr_str instead of replacing it.
    return markup("span", p, {{"style", "text-decoration: underline;"}});
}

std::string Handle::output_class(const Params& p) {
    const std::string text = p.text_with_vars(0);
    const Context c = context();
    if (c == Context::Ansi) return std::string(ANSI_BOLD) + text + std::string(ANSI_RESET);
    if (c != Context::Html) return text;
    std::string classes;
    for (std::size_t i = 1; i < p.size(); ++i) {
        std::vector<std::string> names;
        // A parameter may hold one class or a list of them; all are joined with spaces. The names
        // show only in HTML, while a terminal gets bold text.
        flatten_into(names, p[i]);
        for (const auto& n : names) classes += (classes.empty() ? "" : " ") + n;
    }
    return "<span class=\"" + escape_attr(classes) + "\">" + text + "</span>";
}

std::string Handle::output_img(const Params& p) {
    const std::string src = p.text_with_vars(0);
    // A missing or empty alternative text is replaced by the image source, which is also what the
    // other contexts show.
    const std::string alt = p.defined(1) && !p.text(1).empty() ? p.text_with_vars(1) : src;
    if (context() != Context::Html) return alt;
    return "<img src=\"" + escape_attr(src) + "\" alt=\"" + escape_attr(alt) + "\"" +
           make_attr_str(p.tail(2), {"src", "alt"}) + "/>";
}

std::string Handle::output_abbr(const Params& p) {
    const std::string abbr = p.text_with_vars(0), full = p.text_with_vars(1);
    // Without HTML there is no title attribute, so the long form follows in brackets.
    if (context() != Context::Html) return abbr + " (" + full + ")";
    return "<abbr title=\"" + escape_attr(full) + "\"" + make_attr_str(p.tail(2), {"title"}) + ">" + abbr + "</abbr>";
}

std::string Handle::output_acronym(const Params& p) {
    const std::string abbr = p.text_with_vars(0), full = p.text_with_vars(1);
    if (context() != Context::Html) return abbr + " (" + full + ")";
    // Differs from output_abbr only in the class, which is merged with any class given in the
    // call.
    return "<abbr title=\"" + escape_attr(full) + "\"" +
           make_attr_str(p.tail(2), {"title"}, {{"class", std::string(ACRONYM_CLASS)}}) + ">" + abbr + "</abbr>";
}

std::string Handle::output_url(const Params& p) {
    if (!p.defined(0)) return {};
    const std::string url = p.text_with_vars(0);
    const Params rest = p.tail(1);
    std::size_t count = rest.size();
    // A trailing object supplies attributes only; its entries are not looked up as options below.
    const bool has_map = count > 0 && rest[count - 1].is_object();
    if (has_map) --count;
    std::optional<std::string> link_text;
    std::size_t first_option = 0;
    // An odd count means that a link text precedes the pairs: "Docs", "_type", "offsite" is three
    // items, so "Docs" is the text and the pairs start at 1.
    if (count % 2 == 1) {
        link_text = rest.text_with_vars(0);
        first_option = 1;
    }
    // Indexes are kept instead of texts, so a value is expanded only when it is used and its
    // literal flag can still be asked. With a repeated name the last value wins.
    std::map<std::string, std::size_t, std::less<>> options;  // name -> index of its value
    for (std::size_t i = first_option; i + 1 < count; i += 2)
        options.insert_or_assign(rest.text(i), i + 1);
    auto option = [&](std::string_view name) -> std::optional<std::string> {
        auto it = options.find(name);
        if (it == options.end()) return std::nullopt;
        return rest.text_with_vars(it->second);
    };

    if (context() != Context::Html) {
        if (link_text) return *link_text + " (" + url + ")";
        if (auto it = options.find("plain"); it != options.end()) {
            std::string raw = rest.text(it->second);
            if (raw.empty()) raw = url;
            // Placeholders are replaced only in text from the lexicon; a value passed in as an
            // argument stays as it is.
            const std::string replaced = rest.literal(it->second) ? replace_placeholders(raw, p.call_args()) : raw;
            if (replaced == url) return url;
            // If replacing a placeholder has put the address into the text, it is not added again.
            // Any other text gets it appended, so "Docs" becomes "Docs" followed by the address.
            if (replaced != raw && replaced.find(url) != std::string::npos) return replaced;
            return replaced + " " + url;
        }
        return url;
    }

    // The content of the link is the "html" option, else the link text, else the address. It is
    // inserted without escaping.
    std::string html = option("html").value_or("");
    if (html.empty()) html = link_text.value_or(url);
    // For a script address only the content is returned, without a link around it; the log gets at
    // most 64 bytes of the address.
    if (is_script_url(url)) {
        Orvane::Debug::log_warn("A link to a script (“" + url.substr(0, 64) + "”) was written without its target.");
        return html;
    }
    std::vector<Params::Item> attrs;
    for (std::size_t i = first_option; i + 1 < count; i += 2) {
        // The items are passed on whole, so each keeps its literal flag.
        attrs.push_back(rest.items()[i]);
        attrs.push_back(rest.items()[i + 1]);
    }
    if (has_map) attrs.push_back(rest.items()[rest.size() - 1]);
    const bool offsite = option("_type").value_or("") == OFFSITE;
    // href and target are written here, and "html", "plain" and "_type" are options and not
    // attributes, so all five are dropped from the rest.
    return "<a href=\"" + escape_attr(url) + "\"" + (offsite ? " target=\"_blank\"" : "") +
           make_attr_str(Params(std::move(attrs), p.call_args()), {"html", "plain", "_type", "href", "target"}) +
           ">" + html + "</a>";
}

std::string Handle::output(const Params& p) {
    const std::string name = p.text(0);
    // The min keeps the start within range when the call has no parameters at all.
    std::vector<Params::Item> items(p.items().begin() + std::min<std::size_t>(1, p.size()), p.items().end());
    // Embedded calls and placeholders are expanded in lexicon text only; the
    // expanded text is handed on as finished text.
    std::vector<json> expanded;
    // The items point into this vector. Reserving the two places that can be needed prevents a
    // reallocation, which would leave the first pointer dangling.
    expanded.reserve(2);
    // For a link the second item can be the link text, which may contain embedded calls as well.
    const std::size_t n_expand = name == "url" ? 2 : 1;
    for (std::size_t i = 0; i < n_expand && i < items.size(); ++i) {
        // Values passed in as arguments are skipped, so a "#name(" inside them remains plain text.
        if (!items[i].literal) continue;
        expanded.emplace_back(expand_embedded(replace_placeholders(V::to_text(*items[i].value), p.call_args())));
        // Marked as not literal, so the method called does not expand the finished text once more.
        items[i] = {&expanded.back(), false};
    }
    Method m = nullptr;
    if (auto it = output_function_cache_.find(name); it != output_function_cache_.end()) {
        m = it->second;
    } else {
        m = find_method("output_" + name);
        // Only methods that were found are cached; an unknown name is looked up again each time.
        if (m) output_function_cache_.emplace(name, m);
    }
    if (!m || name.empty()) {
        // An unknown or empty name returns its first text without formatting, and errno lets the
        // caller notice it.
        errno = ENOSYS;
        return items.empty() ? std::string() : V::to_text(*items[0].value);
    }
    return m(*this, Params(std::move(items), p.call_args()));
}

std::string Handle::expand_embedded(std::string_view text_in) {
    // The steps work on each other's results in this order. The ampersand comes last, so in HTML
    // the "&amp;" written by an earlier step is replaced by itself and stays intact.
    std::string text(text_in);
    // 1. "#name(arg)"
    if (text.find('#') != std::string::npos) {
        std::string out;
        std::size_t i = 0;
        while (i < text.size()) {
            if (text[i] == '#') {
                std::size_t j = i + 1;
                while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
                // A call needs a name directly followed by "(". In "a #sup(2) b" the name is "sup"
                // and the argument "2", which gives "a <sup>2</sup> b" in HTML.
                if (j > i + 1 && j < text.size() && text[j] == '(') {
                    std::string arg;
                    std::size_t k = j + 1;
                    bool closed = false;
                    for (; k < text.size(); ++k) {
                        // "\)" puts a closing bracket into the argument. Without the backslash the
                        // first ")" ends the call, so calls do not nest here.
                        if (text[k] == '\\' && k + 1 < text.size() && text[k + 1] == ')') {
                            arg += ')';
                            ++k;
                        } else if (text[k] == ')') {
                            closed = true;
                            break;
                        } else {
                            arg += text[k];
                        }
                    }
                    // If the bracket is not closed or the method is unknown, only the "#" is
                    // copied and the scan goes on with the next character.
                    Method m = closed ? find_method("output_" + text.substr(i + 1, j - i - 1)) : nullptr;
                    if (m) {
                        const json value = arg;
                        out += m(*this, Params(std::span<const json>(&value, 1)));
                        i = k + 1;
                        continue;
                    }
                }
            }
            out += text[i++];
        }
        text = std::move(out);
    }
    // 2. "chr(N)", 3. "num(N)"
    for (const std::string_view marker : {std::string_view("chr("), std::string_view("num(")}) {
        if (text.find(marker) == std::string::npos) continue;
        std::string out;
        std::size_t i = 0;
        while (i < text.size()) {
            if (text.compare(i, marker.size(), marker) == 0) {
                std::size_t j = i + marker.size();
                std::size_t start = j;
                // A sign and decimal points are allowed for "num" only; "chr" takes digits alone.
                if (marker[0] == 'n' && j < text.size() && (text[j] == '-' || text[j] == '+')) ++j;
                while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) ||
                                           (marker[0] == 'n' && text[j] == '.')))
                    ++j;
                if (j > start && j < text.size() && text[j] == ')') {
                    const std::string value = text.substr(start, j - start);
                    // "chr(65)" gives "A"; "num(1234.5)" is written the way the locale formats
                    // decimals.
                    out += marker[0] == 'c' ? output_chr(V::to_integer(json(value))) : numf(V::to_number(std::string_view(value)));
                    i = j + 1;
                    continue;
                }
            }
            // Text that is no complete call is copied character by character, including the marker
            // itself.
            out += text[i++];
        }
        text = std::move(out);
    }
    // 4. "&amp;"
    if (text.find("&amp;") != std::string::npos) replace_all(text, "&amp;", output_chr(38));
    return text;
}

Maketext::Value Handle::_compile(std::string_view message) {
    std::string text(message);
    // Rewrites the markers before the base class compiles the message. Each search starts again at
    // the front, so the loop ends only as long as TILDE_ESCAPE does not contain TILDE_MARKER.
    for (std::size_t at; (at = text.find(TILDE_MARKER)) != std::string::npos;)
        text.replace(at, TILDE_MARKER.size(), TILDE_ESCAPE);
    return Maketext::Handle::_compile(text);
}

}  // namespace Orvane::CPAN::Locale::Maketext::Utils
