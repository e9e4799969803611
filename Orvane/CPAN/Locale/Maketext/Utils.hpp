// Orvane::CPAN::Locale::Maketext::Utils: the handle class that every locale
// handle of the system derives from.
//
// It adds to the engine: the failure handler that shows an unknown phrase as
// itself (formatted with its arguments), makethis/makethis_base (compile a
// message without lexicon lookup), the formatting methods that bracket groups
// call (numbers, plurals, byte sizes, lists, dates, conditional texts,
// characters and markup in three output contexts: HTML, ANSI terminal and
// plain text), per-handle singletons, language names, assets and lexicon
// tables. Locale facts come from Orvane::CPAN::Locales (ICU).
//
// Markup methods write attribute values with ", < and > escaped (& stays: the
// callers pass encoded text); output_url refuses javascript:, vbscript: and
// data: links. "_N" placeholders and embedded calls are expanded only in
// literal lexicon text, never in argument values.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Orvane/CPAN/Locale/Maketext.hpp"
#include "Orvane/CPAN/Locales.hpp"

namespace Orvane::CPAN::Locale::Maketext::Utils {

inline constexpr std::string_view CLASS_NAME = "Orvane::CPAN::Locale::Maketext::Utils";
inline constexpr std::string_view VERSION = "0.3395";
// The tag used when a handle has no fallback_locale, and the last locale tried.
inline constexpr std::string_view DEFAULT_TAG = "en";
// The tag of append_to_lexicons that names the base class, and the tag of
// del_lexicon_hash that names both classes.
inline constexpr std::string_view BASE_CLASS_TAG = "_";
inline constexpr std::string_view ALL_TAGS = "*";
// A literal tilde in lexicon text that is edited where "~~" cannot be
// typed: before a message is compiled, every TILDE_MARKER becomes
// TILDE_ESCAPE (the notation's escaped tilde), until none is left. An
// argument is never notation: its tildes, brackets and markers are inserted
// as they are, so the wrapper has no rewriting of marked call arguments to
// do: a message or an argument that must show a marker holds it literally.
inline constexpr std::string_view TILDE_MARKER = "_TILDE_";
inline constexpr std::string_view TILDE_ESCAPE = "~~";

// Defines the engine and Utils classes in the class registry (once).
void ensure_defined();
// The factory of Utils handles.
Factory utils_factory();
// The formatting methods that bracket groups may call (the whitelist of
// locale handles): every method below except context setters and lookups.
const std::vector<std::string>& formatting_method_names();

// The handle's output context.
enum class Context { Unset, Plain, Ansi, Html };

class Handle : public Maketext::Handle {
public:
    // One handle per class and tag list for the process: a reuse counts in
    // singleton_reused(). Null when no language class can be loaded.
    static std::shared_ptr<Handle> get_handle(std::string_view base_class, const std::vector<std::string>& tags = {});
    // Forgets the handles of get_handle (for tests).
    static void _reset_singletons();
    int singleton_reused() const { return singleton_reused_; }
    void count_reuse() { ++singleton_reused_; }

    // Class names and tags.
    const std::string& get_language_class() const { return class_name(); }
    // The class name up to its last "::" (the class itself for the root class).
    std::string get_base_class() const;
    // The class name's last component ("pt_br").
    std::string get_language_tag() const;

    // The locale data of a tag (default: the handle's), made once: tried for
    // the tag, its first two characters, fallback_locale and its first two
    // characters, then DEFAULT_TAG. Never null.
    std::shared_ptr<Locales> get_locales_obj(std::string_view tag = {});

    // Language names and direction.
    std::optional<std::string> get_language_tag_name(std::string_view tag = {}, bool native = false);
    // "rtl" for "right-to-left" (of the orientation given, or of the tag when
    // is_tag, default the handle's); nothing otherwise.
    std::optional<std::string> get_html_dir_attr(std::string_view value = {}, bool is_tag = false);
    std::string get_locale_display_pattern(std::string_view tag = {});
    std::string get_language_tag_character_orientation(std::string_view tag = {});
    struct LangNames {
        std::map<std::string, std::string> names;        // tag -> name in the handle's language
        std::map<std::string, std::string> native;       // tag -> name in its own language
        std::map<std::string, std::string> orientation;  // tag -> "left-to-right" / "right-to-left"
    };
    // Names of the tags (default: list_available_locales) and DEFAULT_TAG.
    LangNames lang_names_hashref(const std::vector<std::string>& tags = {});
    LangNames lang_names_hashref_native_only(const std::vector<std::string>& tags = {});
    // lang_names_hashref without the tags that langtag_is_loadable refuses.
    LangNames loadable_lang_names_hashref(const std::vector<std::string>& tags = {});
    // A handle for the tag when the base class's get_handle gives one of that
    // very tag, else null.
    std::shared_ptr<Maketext::Handle> langtag_is_loadable(std::string_view tag);

    // Lexicon management.
    // Makes each package (a name of [A-Za-z0-9_:]) an alias of the handle's
    // language class, or of its base class.
    void make_alias(const std::vector<std::string>& packages, bool is_base_class = false);
    // Adds entries to the lexicon of the base class (tag BASE_CLASS_TAG) or of
    // the language class of each tag.
    void append_to_lexicons(const std::map<std::string, std::map<std::string, std::string>>& tables);
    // Adds or removes a named table of the lexicon's backing object. Nothing
    // when the lexicon has no backing object that takes tables.
    std::optional<bool> add_lexicon_override_hash(std::string_view tag, std::string name,
                                                  std::map<std::string, std::string> table);
    std::optional<bool> add_lexicon_fallback_hash(std::string_view tag, std::string name,
                                                  std::map<std::string, std::string> table);
    std::optional<bool> del_lexicon_hash(std::string_view tag, std::string_view name);
    bool add_lex_hash_silent_if_already_added = false;
    // Removes a key from the lexicons of the class chain; "_AUTO" clears their
    // auto flags.
    void remove_key_from_lexicons(std::string_view key);

    // The directory that lists the base class's languages, or nothing.
    virtual std::optional<std::string> get_base_class_dir();
    // The languages of the base class directory. Throws IO::DirectoryOpenError.
    virtual std::vector<std::string> list_available_locales();
    // Sets the directory of a base class (the installation's for the system's classes).
    static void set_base_class_dir(std::string base_class, std::string dir);

    // Assets. get_asset calls `fn` with the tag (default the handle's), then
    // its fallback tags, until one gives a value. Throws InvalidParameter for a
    // tag that is not made of a-z, 0-9 and '_' (after lower-casing, '-' to '_').
    std::optional<std::string> get_asset(const std::function<std::optional<std::string>(const std::string&)>& fn,
                                         std::string_view tag = {});
    // `result_format` with "%s" as the tag, for the first tag whose
    // `path_format` (with "%s" as the tag, a path of the installation) is a
    // file (or a directory); cached.
    std::optional<std::string> get_asset_file(const std::string& path_format, const std::string& result_format);
    std::optional<std::string> get_asset_dir(const std::string& path_format, const std::string& result_format);
    // Empties one cache ("makethis", "makethis_base", "get_asset_file",
    // "get_asset_dir", "format_bytes"), or all of them.
    void delete_cache(std::string_view name = {});
    // Named characters for templates.
    static std::map<std::string, std::string> get_grapheme_helper_hashref();

    // The engine's compiler, after the TILDE_MARKER step above. Throws as the
    // engine's.
    Maketext::Value _compile(std::string_view message) override;

    // Compiling without lookup.
    // The message compiled as it stands (cached) and formatted.
    std::string makethis(Phrase message, const Args& args = {});
    // The same by the handle of the base class for fallback_locale (or
    // DEFAULT_TAG): the base-language text.
    std::string makethis_base(Phrase message, const Args& args = {});
    // The stored text of a phrase, not compiled (the phrase itself when no
    // lexicon has it).
    std::string text(Phrase phrase) const;
    // Printing: fetch is maketext; get adds "\n" (nothing for an empty text);
    // print and say write fetch and get to standard output.
    std::string fetch(Phrase phrase, const Args& args = {}) { return maketext(phrase, args); }
    std::optional<std::string> get(Phrase phrase, const Args& args = {});
    void print(Phrase phrase, const Args& args = {});
    void say(Phrase phrase, const Args& args = {});

    // Output context.
    // Switches to "html", "ansi" or "plain" (nothing: plain); returns the
    // previous context when the switch took effect.
    std::optional<std::string> set_context(std::optional<std::string_view> name);
    std::optional<std::string> set_context_html() { return set_context("html"); }
    std::optional<std::string> set_context_ansi() { return set_context("ansi"); }
    std::optional<std::string> set_context_plain() { return set_context("plain"); }
    // The context; unset, it becomes ANSI when standard input is a terminal, else HTML.
    std::string get_context();
    Context context();
    bool context_is_html() { return context() == Context::Html; }
    bool context_is_ansi() { return context() == Context::Ansi; }
    bool context_is_plain() { return context() == Context::Plain; }
    bool context_is(std::string_view name) { return get_context() == name; }
    std::string maketext_html_context(Phrase phrase, const Args& args = {});
    std::string maketext_ansi_context(Phrase phrase, const Args& args = {});
    std::string maketext_plain_context(Phrase phrase, const Args& args = {});

    // Typed forms of the formatting methods for C++ callers.
    std::string numf(double number, std::optional<int> max_places = std::nullopt);
    std::string format_bytes(double bytes, std::optional<int> max_places = std::nullopt);
    std::string output_nbsp();

    // Formatting methods (bracket-group parameters).
    Method find_method(std::string_view name) const override;
    std::string numf(const Params& p) override;
    std::string quant(const Params& p) override;
    std::string numerate(const Params& p) override;
    std::string format_bytes(const Params& p);
    std::string join(const Params& p);
    std::string list_and(const Params& p);
    std::string list_or(const Params& p);
    std::string list_and_quoted(const Params& p);
    std::string list_or_quoted(const Params& p);
    std::string boolean(const Params& p);
    std::string is_defined(const Params& p);
    std::string is_future(const Params& p);
    std::string comment(const Params&) { return {}; }
    std::string asis(const Params& p);
    std::string output_asis(const Params& p) { return p.text(0); }
    std::string output_asis_for_tests(const Params& p) { return p.text_with_vars(0); }
    // datetime (date, format): the date is now for nothing or "", a map of
    // fields (year, month, day, hour, minute, second, time_zone), an epoch
    // "digits[.frac][:zone]", or a zone name (now in that zone); the format is
    // a named pattern of the locale ("date_format_long"), a skeleton of its
    // available formats ("yMMMd"), a CLDR pattern, or nothing (the long date).
    std::string datetime(const Params& p);
    std::string datetime(double epoch, std::string_view zone, std::string_view format);
    std::string current_year(const Params& p);
    [[noreturn]] std::string convert(const Params& p);
    std::string output_chr(const Params& p);
    std::string output_chr(std::int64_t code);
    std::string output_encode_puny(const Params& p);
    std::string output_decode_puny(const Params& p);
    std::string output_inline(const Params& p);
    std::string output_block(const Params& p);
    std::string output_sup(const Params& p);
    std::string output_sub(const Params& p);
    std::string output_strong(const Params& p);
    std::string output_em(const Params& p);
    std::string output_underline(const Params& p);
    std::string output_class(const Params& p);
    std::string output_img(const Params& p);
    std::string output_abbr(const Params& p);
    std::string output_acronym(const Params& p);
    std::string output_url(const Params& p);
    // output (function, text, args...): output_<function> of the text after its
    // embedded calls are expanded; the text unchanged (errno ENOSYS) when there
    // is no such method.
    std::string output(const Params& p);

    // The text with embedded calls expanded: "#name(arg)" (with "\)" for a ')'
    // in arg) is output_name(arg), "chr(N)" output_chr(N), "num(N)" numf(N),
    // "&amp;" output_amp.
    std::string expand_embedded(std::string_view text);

protected:
    Handle() = default;
    // Engine init, then: removes "_AUTO" from the lexicons, takes the
    // encodings of the base and language classes, installs the failure handler.
    void init() override;
    // The handle for makethis_base and langtag_is_loadable.
    virtual std::shared_ptr<Maketext::Handle> base_handle_for(const std::vector<std::string>& tags);
    // The failure handler of every Utils handle.
    std::string failure_handler(std::string_view phrase, const Args& args);

private:
    std::string markup(std::string_view element, const Params& p, std::map<std::string, std::string> add = {});
    std::optional<std::string> asset(const std::string& path_format, const std::string& result_format, bool dir);

    int singleton_reused_ = 0;
    Context context_ = Context::Unset;
    std::map<std::string, std::shared_ptr<Locales>, std::less<>> locales_;  // "_main_": the handle's own
    std::map<std::string, std::string, std::less<>> format_bytes_cache_;
    std::map<std::string, Method, std::less<>> output_function_cache_;
    Cache makethis_cache_;
    std::shared_ptr<Maketext::Handle> makethis_base_;
    std::map<std::string, std::optional<std::string>, std::less<>> asset_file_cache_, asset_dir_cache_;
    std::map<std::string, bool, std::less<>> has_fallback_list_;
};

// Attribute text of markup: ` name="value"` per pair of `list` (a map as its
// last element holds further attributes; with an odd count the first element
// is skipped), then the further attributes, then the `add` names not yet
// used. Names in `drop` are skipped; for a name in `add` the value is the
// added value, a space and the given value. Values have ", < and > escaped;
// names outside [A-Za-z0-9_.:-] are skipped.
std::string make_attr_str(const Params& list, const std::set<std::string, std::less<>>& drop = {},
                          const std::map<std::string, std::string>& add = {});
// The text with ", < and > replaced by entities.
std::string escape_attr(std::string_view text);
// True when a link target would run script: its scheme (after character
// references, white space and control characters are taken out) is
// javascript:, vbscript: or data:.
bool is_script_url(std::string_view url);

}  // namespace Orvane::CPAN::Locale::Maketext::Utils
