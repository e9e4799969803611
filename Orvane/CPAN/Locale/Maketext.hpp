// Orvane::CPAN::Locale::Maketext: the message engine behind every localised text.
//
// A handle answers maketext(phrase, args): the phrase is looked up in the
// lexicons of the handle's language class chain, the text found there (or,
// when the handle is in auto mode, the phrase itself) is compiled once from
// bracket notation and then formatted with the arguments:
//
//   "You have [quant,_1,message,messages] in [_2]."   with {3, "INBOX"}
//
// Bracket notation: literal text, and groups in brackets. "[_N]" inserts
// argument N (1-based; a negative N counts from the last; "_0" is empty),
// "[_*]" all arguments; "[name,p1,p2]" calls the handle's formatting method
// `name` with the parameters, where a parameter "_N" or "_*" stands for the
// arguments and anything else is literal text. "~[", "~]", "~~" are the
// literal characters; "~," is a comma inside a parameter; "*" and "#" are
// short for quant and numf; "[]" and groups of only white space give nothing.
//
// Phrases are code constants (Phrase accepts only string literals, or text
// declared trusted). Outside text travels only as arguments: a phrase built
// from visitor input could call formatting methods.
//
// Language classes (name "Base::tag") are data held in a process-wide class
// registry: their lexicon, their base classes and the factory of their handles.
// Handles are created through get_handle and live for the process.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/Exception.hpp"

namespace Orvane::CPAN::Locale::Maketext {

using json = nlohmann::json;
using Args = std::vector<json>;

inline constexpr std::string_view CLASS_NAME = "Orvane::CPAN::Locale::Maketext";
inline constexpr std::string_view VERSION = "1.1389";
// The separator between a base class name and a language tag.
inline constexpr std::string_view CLASS_SEPARATOR = "::";
// The reserved leading character: a phrase or method name that begins with it
// is never compiled in auto mode and never called from a bracket group.
inline constexpr char RESERVED_CHAR = '_';
// The name of the all-arguments parameter.
inline constexpr std::string_view ALL_ARGS = "_*";
inline constexpr bool USING_LANGUAGE_TAGS = true;
inline constexpr bool MATCH_SUPERS = true;
inline constexpr bool MATCH_SUPERS_TIGHTLY = true;
inline constexpr bool USE_LITERALS = true;

// Errors of the engine. All carry raw (never localised) texts.
ORVANE_EXCEPTION_CLASS(Error, ::Orvane::Exception::Error, "Maketext");
// A message that is not valid bracket notation; field "class" names the
// handle's class. The text ends with the message and a pointer line.
ORVANE_EXCEPTION_CLASS(CompileError, Error, "Maketext::CompileError");
// A phrase that no lexicon holds, on a handle without a failure handler.
ORVANE_EXCEPTION_CLASS(UnknownPhrase, Error, "Maketext::UnknownPhrase");
// A formatting method failed while a compiled message ran.
ORVANE_EXCEPTION_CLASS(MethodError, Error, "Maketext::MethodError");

// A message phrase: a string literal, or text the caller vouches for (a phrase
// kept by a localisable string, an exception, or a template of the
// installation). The text is viewed, not copied: use a Phrase only as an
// argument.
class Phrase {
public:
    template <std::size_t N>
    consteval Phrase(const char (&text)[N]) : text_(text, N - 1) {}
    // A phrase whose text comes from code elsewhere; never visitor input.
    static Phrase trusted(std::string_view text) { return Phrase(text, 0); }
    std::string_view text() const { return text_; }

private:
    constexpr Phrase(std::string_view text, int) : text_(text) {}
    std::string_view text_;
};

// True when the text holds one of the notation's special characters [ ] ~.
bool has_special_chars(std::string_view text) noexcept;

struct Program;  // a compiled message (pieces), defined by the compiler
class Handle;
class Params;

// A compiled (or stored) value: a constant text, or a program to run.
struct Value {
    std::string text;                        // the constant text when program is null
    std::shared_ptr<const Program> program;  // set for messages with groups
    bool is_program() const { return program != nullptr; }
};

// A formatting method callable from a bracket group; the handle is of the
// class whose method table returned it.
using Method = std::string (*)(Handle& handle, const Params& params);

// The parameters a formatting method receives: values (borrowed), each marked
// when it is literal text of the message, and the arguments of the message's
// call (for "_N" placeholders inside literal method texts).
class Params {
public:
    struct Item {
        const json* value;
        bool literal;
    };
    Params() = default;
    Params(std::vector<Item> items, std::span<const json> call_args)
        : items_(std::move(items)), call_args_(call_args) {}
    // Parameters of a direct call from C++: none is literal.
    explicit Params(std::span<const json> values);

    std::size_t size() const { return items_.size(); }
    // Parameter i, or null past the end.
    const json& operator[](std::size_t i) const;
    // True when parameter i exists and is not null.
    bool defined(std::size_t i) const { return i < items_.size() && !items_[i].value->is_null(); }
    bool literal(std::size_t i) const { return i < items_.size() && items_[i].literal; }
    // The text of parameter i ("" when missing).
    std::string text(std::size_t i) const;
    // The text of parameter i with "_N" placeholders replaced by the message's
    // call arguments, when the parameter is literal lexicon text; argument
    // values are never expanded.
    std::string text_with_vars(std::size_t i) const;
    // The parameters from index `from` on.
    Params tail(std::size_t from) const;
    std::span<const json> call_args() const { return call_args_; }
    const std::vector<Item>& items() const { return items_; }

private:
    std::vector<Item> items_;
    std::span<const json> call_args_;
};

// `text` with every "_N" placeholder (not preceded by a word character)
// replaced by argument N of `args` ("" when there is none).
std::string replace_placeholders(std::string_view text, std::span<const json> args);

// A lexicon: phrase -> stored text. Reads go to in-memory entries, then to a
// backing object when one is attached (a compiled lexicon file).
class LexiconBacking {
public:
    virtual ~LexiconBacking() = default;
    // The stored text of a phrase, or nothing.
    virtual std::optional<std::string_view> fetch(std::string_view phrase) const = 0;
    // Named tables consulted before (override) or after (fallback) the backing.
    // Each returns true when done; the defaults cannot add tables.
    virtual bool can_add_tables() const { return false; }
    virtual bool has_lookup_hash(std::string_view) const { return false; }
    virtual bool add_lookup_override_hash(std::string, std::map<std::string, std::string>) { return false; }
    virtual bool add_lookup_fallback_hash(std::string, std::map<std::string, std::string>) { return false; }
    virtual bool del_lookup_hash(std::string_view) { return false; }
};

class Lexicon {
public:
    // The stored text of a phrase, or nothing. The view stays valid until the
    // lexicon is changed or its backing detached.
    std::optional<std::string_view> get(std::string_view phrase) const;
    // Adds or replaces an in-memory entry.
    void set(std::string phrase, std::string text);
    // Hides a phrase from every later read.
    void remove(std::string_view phrase);
    void tie(std::shared_ptr<LexiconBacking> backing) { backing_ = std::move(backing); }
    void untie() { backing_.reset(); }
    LexiconBacking* backing() const { return backing_.get(); }

    // An empty stored text means the phrase itself.
    bool one_sided = false;
    // The lexicon's auto flag: phrases it lacks are compiled as their own message.
    bool auto_lexicon = false;

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> entries_;
    std::set<std::string, std::less<>> removed_;
    std::shared_ptr<LexiconBacking> backing_;
};

// A language class (or a base class) of the registry.
using Factory = std::function<std::shared_ptr<Handle>()>;
struct LanguageClass {
    std::string name;                  // "Orvane::Locale::de"
    std::vector<std::string> isa;      // base classes, in declaration order
    std::shared_ptr<Lexicon> lexicon;  // null: the class has no lexicon
    std::string encoding;              // the class's Encoding value ("" none)
    Factory factory;                   // null: taken from the first base that has one
};

// Defines (or replaces) a class; empties the lexicon chain cache. Returns it.
const LanguageClass& define_class(LanguageClass cls);
// The class of that name, or null.
const LanguageClass* find_class(std::string_view name);
// Removes every class whose name begins with `prefix` (for tests).
void forget_classes(std::string_view prefix);
// A loader defines the classes of one base class on demand: given a full class
// name "Base::tag", it defines it and returns true, or returns false.
using ClassLoader = std::function<bool(std::string_view class_name)>;
void set_class_loader(std::string base_class, ClassLoader loader);

// The lexicon chain of a class: its own lexicon, then those of its base
// classes depth first, each class once. Cached per class.
const std::vector<Lexicon*>& _lex_refs(std::string_view class_name);
// Empties the lexicon chain cache.
void clear_isa_scan();
// True when the class is defined or its loader can define it; cached per name.
bool _try_use(std::string_view class_name);
// Forgets every answer of _try_use (for tests).
void _clear_try_use_cache();

// The three tags tried last by get_handle.
std::vector<std::string> fallback_languages();
// Classes appended to the tags by get_handle (none).
std::vector<std::string> fallback_language_classes();

// A language tag in the form class names use: lower case, '-' as '_'.
std::string normalise_tag(std::string_view tag);
// True when the (normalised) tag is made only of a-z, 0-9 and '_' and may
// become part of a class name or a path.
bool is_safe_tag(std::string_view normalised_tag) noexcept;

// The failure handler: a callable, or the name of a method of the handle
// called with (phrase, args...).
using FailCallable = std::function<std::string(Handle&, std::string_view phrase, const Args& args)>;
using FailHandler = std::variant<std::monostate, FailCallable, std::string>;

class Handle {
public:
    virtual ~Handle();
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    // A new handle of the class ("new"): blacklist() then init(). Throws Error
    // when the class is not defined or has no factory.
    static std::shared_ptr<Handle> create(std::string_view class_name);

    // The first language class of `base_class` for the tags (or the ambient
    // tags of the environment when none are given) that can be loaded,
    // constructed with create; null when none can.
    static std::shared_ptr<Handle> get_handle(std::string_view base_class, std::vector<std::string> tags = {});

    // The localised text of a phrase. Throws CompileError for a malformed
    // message, MethodError when a formatting method fails, UnknownPhrase for a
    // phrase in no lexicon on a handle without failure handler. errno is kept.
    std::string maketext(Phrase phrase, const Args& args = {});

    // The compiled value of a message (constant text or program). Throws
    // CompileError.
    virtual Value _compile(std::string_view message);
    // Throws the CompileError for `message`: `error` describes it, the pointer
    // goes to `token_end` - `offset` - 1.
    [[noreturn]] void _die_pointing(std::string_view message, std::string_view error, std::size_t token_end,
                                    std::size_t offset) const;

    // Sets the failure handler when one is given; returns the current one.
    const FailHandler& fail_with();
    const FailHandler& fail_with(FailHandler handler);
    // A ready-made failure handler: compiles the phrase itself (once, into
    // failure_lex) and formats it.
    std::string failure_handler_auto(std::string_view phrase, const Args& args);

    // The first call fills the blacklist with the engine's own method names;
    // later calls add `names`. whitelist() creates or extends the whitelist.
    // Both empty the compiled-message cache.
    void blacklist(const std::vector<std::string>& names = {});
    void whitelist(const std::vector<std::string>& names);
    bool is_blacklisted(std::string_view name) const;
    bool is_whitelisted(std::string_view name) const;  // true without whitelist

    // The class name's last component, lower case, '_' as '-' ("pt-br");
    // nothing when the name has no such component.
    std::optional<std::string> language_tag() const;
    // The handle's encoding, else "utf-8".
    std::string encoding() const;
    void set_encoding(std::string e) { encoding_ = std::move(e); }

    const LanguageClass& language_class() const { return *class_; }
    const std::string& class_name() const { return class_->name; }

    // The formatting method of that name, or null. Derived classes extend it.
    virtual Method find_method(std::string_view name) const;
    // Calls the formatting method `name` directly. Throws Error when there is none.
    std::string call(std::string_view name, const Args& args);

    // Formatting methods of the engine (Utils handles replace numf, quant and numerate).
    std::string sprintf(const Params& p);
    virtual std::string numf(const Params& p);
    virtual std::string quant(const Params& p);
    virtual std::string numerate(const Params& p);

    // Hooks for phrases that no lexicon holds.
    std::function<std::optional<std::string>(Handle&, std::string_view, const Args&)> get_key_from_lookup;
    std::function<void(Handle&, std::string_view, const Args&)> log_phantom_key;
    // Swaps ',' and '.' in the engine's numf.
    bool numf_comma = false;
    // The tag of the handle used by makethis_base; "" none.
    std::string fallback_locale;

    // Compiled values by phrase; auto_mode is the cache's auto flag (unset:
    // each lexicon's own flag decides).
    bool use_external_lex_cache() const { return true; }
    const Value* cached(std::string_view phrase) const;
    std::size_t cache_size() const { return lex_cache_.size(); }
    void clear_cache() { lex_cache_.clear(); }
    std::optional<bool> auto_mode;
    std::size_t failure_lex_size() const { return failure_lex_.size(); }

protected:
    Handle();
    virtual void init() {}
    // Stores a compiled value for a phrase and returns it.
    const Value& store(std::string_view phrase, Value value);
    // Runs a value with the arguments; errors of the program name the phrase.
    std::string run(const Value& value, std::string_view phrase, std::span<const json> args);
    // Compiles a text for the cache: constant at once without special characters.
    Value compile_for_cache(std::string_view text);

    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    using Cache = std::unordered_map<std::string, Value, Hash, std::equal_to<>>;
    Cache lex_cache_;
    Cache failure_lex_;

private:
    const LanguageClass* class_ = nullptr;
    std::shared_ptr<const LanguageClass> class_keep_;
    std::set<std::string, std::less<>> blacklist_;
    std::optional<std::set<std::string, std::less<>>> whitelist_;
    bool blacklist_filled_ = false;
    FailHandler fail_;
    std::string encoding_;
};

// Steps of get_handle, exposed for tests.
// Each tag followed by its alternate tags.
std::vector<std::string> _langtag_munging(const std::vector<std::string>& tags);
// The tags with their super tags (each right after its sub tags), the panic
// languages and fallback_languages; each normalised.
std::vector<std::string> _add_supers(std::vector<std::string> tags);
// The language preferences of the environment.
std::vector<std::string> _ambient_langprefs();

// The factory of engine handles.
Factory engine_factory();

// The typed printf of `sprintf`: %s %d %u %f %e %g %x %o %c %% with the flags
// "-+ 0#", a width and a precision; any other conversion stays as literal
// text (logged once per format). Never calls the C library's printf family.
std::string format_printf(std::string_view format, std::span<const json> values);

}  // namespace Orvane::CPAN::Locale::Maketext
