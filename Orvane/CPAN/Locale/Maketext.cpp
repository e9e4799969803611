/*
 * Finds phrases in the lexicons of language classes, compiles their bracket notation and runs the
 * result with the call's arguments. Classes live in a process-wide registry and inherit lexicons
 * through their isa lists; get_handle picks a class by language tag and create builds its handle.
 * maketext looks in the handle's cache, then along the lexicon chain, then at the failure handler.
 * The method lists are applied during compilation, so changing them empties the cache. The
 * formatting methods and a printf over JSON values come last.
 */
#include "Orvane/CPAN/Locale/Maketext.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "Orvane/CPAN/I18N/LangTags.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Value.hpp"
#include "Orvane/UTF8.hpp"

namespace Orvane::CPAN::Locale::Maketext {

// ---------------------------------------------------------------------------
// Compiled messages

namespace {

// A static object lets functions that return a reference answer for a missing argument.
const json& null_json() {
    static const json n;
    return n;
}

bool is_word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_word(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), is_word_char);
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// "_N" or "_-N": the argument number, else nothing. Numbers too large for a
// long stand for an argument that does not exist.
std::optional<long> arg_number(std::string_view s) {
    if (s.size() < 2 || s[0] != RESERVED_CHAR) return std::nullopt;
    std::string_view digits = s.substr(1);
    bool negative = false;
    // The size test above guarantees that one character is left here; a bare "_-" is rejected by
    // the empty test below.
    if (digits[0] == '-') {
        negative = true;
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    long n = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // from_chars leaves n at 0 on overflow, so the out-of-range number is set by hand. The largest
    // long can be negated without overflow, which the smallest could not.
    if (ec != std::errc() || ptr != digits.data() + digits.size()) n = std::numeric_limits<long>::max();
    return negative ? -n : n;
}

// Argument `n` of the call (1-based, negative from the end, 0 none).
const json& argument(std::span<const json> args, long n) {
    // With three arguments, 1 gives args[0] and -1 gives args[2], while 0, 4 and -4 give the
    // shared null.
    const long size = static_cast<long>(args.size());
    if (n > 0 && n <= size) return args[static_cast<std::size_t>(n - 1)];
    if (n < 0 && -n <= size) return args[static_cast<std::size_t>(size + n)];
    return null_json();
}

}  // namespace

// One field of a bracket group. index has meaning only for Arg, and literal only for Literal,
// where the compiler always stores a JSON string.
struct Param {
    enum class Kind : std::uint8_t { Literal, Arg, AllArgs };
    Kind kind = Kind::Literal;
    long index = 0;
    json literal;
};

// One step of a compiled message. A Method piece keeps its name beside the pointer, because run
// needs it for the error text when the pointer is null.
struct Piece {
    enum class Kind : std::uint8_t { Literal, Interpolation, Method };
    Kind kind = Kind::Literal;
    std::string text;  // literal text, or the method name
    std::vector<Param> params;
    Method method = nullptr;
};

// The compiled form of one message, with its pieces in output order. run does not change it, so
// the same program can serve repeated and nested calls.
struct Program {
    std::vector<Piece> pieces;
    std::string run(Handle& handle, std::span<const json> args) const;
};

std::string Program::run(Handle& handle, std::span<const json> args) const {
    std::string out;
    std::vector<Params::Item> items;
    for (const Piece& piece : pieces) {
        switch (piece.kind) {
        case Piece::Kind::Literal:
            out += piece.text;
            break;
        case Piece::Kind::Interpolation:
            for (const Param& p : piece.params) {
                // get_ref throws for a value that is not a string, so whatever builds a Literal
                // parameter must store text.
                if (p.kind == Param::Kind::Literal)
                    out += p.literal.get_ref<const std::string&>();
                else if (p.kind == Param::Kind::Arg)
                    out += Orvane::Value::to_text(argument(args, p.index));
                else
                    for (const json& a : args) out += Orvane::Value::to_text(a);
            }
            break;
        case Piece::Kind::Method: {
            // The vector is reused between pieces and must start empty. Its items point at the
            // program's literals, the caller's arguments or the shared null, so they are valid
            // only while those live.
            items.clear();
            for (const Param& p : piece.params) {
                // The flag marks text written in the message itself; text_with_vars replaces
                // placeholders only in such items.
                if (p.kind == Param::Kind::Literal)
                    items.push_back({&p.literal, true});
                else if (p.kind == Param::Kind::Arg)
                    items.push_back({&argument(args, p.index), false});
                else
                    for (const json& a : args) items.push_back({&a, false});
            }
            // A permitted name without a method compiles without complaint, so the error appears
            // when the message is run, not when it is compiled.
            if (!piece.method)
                throw Error::raw<Error>("The handle of the class “" + handle.class_name() +
                                        "” has no formatting method “" + piece.text + "”.");
            out += piece.method(handle, Params(items, args));
            break;
        }
        }
    }
    return out;
}

// "~" counts although it opens no group, because the compiler still has to resolve its escapes.
bool has_special_chars(std::string_view text) noexcept {
    return text.find_first_of("[]~") != std::string_view::npos;
}

// ---------------------------------------------------------------------------
// Parameters

Params::Params(std::span<const json> values) {
    // Stores pointers, so the values must outlive this object. They are marked as not literal,
    // which keeps text_with_vars from looking for placeholders in them.
    items_.reserve(values.size());
    for (const json& v : values) items_.push_back({&v, false});
}

const json& Params::operator[](std::size_t i) const {
    // Reading past the end gives null instead of failing, so a formatting method may ask for an
    // optional parameter without checking the size.
    return i < items_.size() ? *items_[i].value : null_json();
}

std::string Params::text(std::size_t i) const {
    return i < items_.size() ? Orvane::Value::to_text(*items_[i].value) : std::string();
}

std::string Params::text_with_vars(std::size_t i) const {
    // An argument whose value happens to contain "_1" must come out unchanged, so only literal
    // text is expanded.
    if (!literal(i)) return text(i);
    return replace_placeholders(text(i), call_args_);
}

Params Params::tail(std::size_t from) const {
    // A start past the end gives an empty list. The call's arguments go along whole, so "_1" in
    // the tail still means the first argument of the call.
    std::vector<Item> rest;
    if (from < items_.size()) rest.assign(items_.begin() + static_cast<std::ptrdiff_t>(from), items_.end());
    return Params(std::move(rest), call_args_);
}

std::string replace_placeholders(std::string_view text, std::span<const json> args) {
    if (text.find(RESERVED_CHAR) == std::string_view::npos) return std::string(text);
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // An underscore inside a word starts no placeholder: with the argument "x", "see _1 or
        // a_1" gives "see x or a_1". In "_1_2" the second underscore follows a digit and stays
        // too.
        if (text[i] == RESERVED_CHAR && (i == 0 || !is_word_char(text[i - 1]))) {
            std::size_t j = i + 1;
            if (j < text.size() && text[j] == '-') ++j;
            std::size_t digits = j;
            while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
            // Without digits the underscore is copied as ordinary text by the line at the end of
            // the loop.
            if (j > digits) {
                if (auto n = arg_number(text.substr(i, j - i))) out += Orvane::Value::to_text(argument(args, *n));
                // Scanning goes on after the placeholder in the source text, so the inserted value
                // is not searched for further placeholders.
                i = j;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

// ---------------------------------------------------------------------------
// Lexicons

std::optional<std::string_view> Lexicon::get(std::string_view phrase) const {
    // Removals are checked first, because the backing store may still hold the phrase and would
    // bring it back.
    if (!removed_.empty() && removed_.find(phrase) != removed_.end()) return std::nullopt;
    if (auto it = entries_.find(phrase); it != entries_.end()) return std::string_view(it->second);
    if (backing_) return backing_->fetch(phrase);
    return std::nullopt;
}

void Lexicon::set(std::string phrase, std::string text) {
    // Setting a phrase cancels an earlier removal; otherwise get would keep hiding the new entry.
    if (auto it = removed_.find(phrase); it != removed_.end()) removed_.erase(it);
    entries_.insert_or_assign(std::move(phrase), std::move(text));
}

void Lexicon::remove(std::string_view phrase) {
    if (auto it = entries_.find(phrase); it != entries_.end()) entries_.erase(it);
    // Recorded even when entries_ did not have the phrase, so that a copy in the backing store is
    // hidden as well.
    removed_.emplace(phrase);
}

// ---------------------------------------------------------------------------
// The class registry

namespace {

// State shared by all handles. chains is derived from classes and holds plain pointers to lexicons
// that the classes own, so any change to classes must clear it. tried remembers failed attempts as
// well as successful ones.
struct Registry {
    std::map<std::string, std::shared_ptr<const LanguageClass>, std::less<>> classes;
    std::map<std::string, ClassLoader, std::less<>> loaders;
    std::map<std::string, std::vector<Lexicon*>, std::less<>> chains;
    std::map<std::string, bool, std::less<>> tried;
};

Registry& registry() {
    static Registry r;
    return r;
}

// Cuts at the last separator, so a loader registered for a base class serves the classes directly
// below it. A name without a separator gives an empty base.
std::string_view base_of(std::string_view class_name) {
    auto pos = class_name.rfind(CLASS_SEPARATOR);
    return pos == std::string_view::npos ? std::string_view() : class_name.substr(0, pos);
}

// Collects lexicons depth first: a class's own one, then those of each base in isa order. seen
// ends cycles and repeated visits, a lexicon shared by several classes is listed once, and an
// undefined base is passed over.
void walk_chain(std::string_view name, std::set<std::string, std::less<>>& seen, std::vector<Lexicon*>& out) {
    const LanguageClass* cls = find_class(name);
    if (!cls) return;
    if (cls->lexicon && std::find(out.begin(), out.end(), cls->lexicon.get()) == out.end())
        out.push_back(cls->lexicon.get());
    for (const auto& base : cls->isa) {
        if (seen.count(base)) continue;
        seen.emplace(base);
        walk_chain(base, seen, out);
    }
}

}  // namespace

const LanguageClass& define_class(LanguageClass cls) {
    auto& r = registry();
    // A class without a factory takes that of its first direct base that has one. Only classes
    // already in the registry are seen, so bases have to be defined before the classes that build
    // on them.
    if (!cls.factory)
        for (const auto& base : cls.isa)
            if (const LanguageClass* b = find_class(base); b && b->factory) {
                cls.factory = b->factory;
                break;
            }
    // The name is copied first because cls is moved from on the next line.
    std::string name = cls.name;
    auto ptr = std::make_shared<const LanguageClass>(std::move(cls));
    // Replacing a class does not disturb existing handles, which hold their own shared pointer to
    // the old one. The returned reference relies on the registry entry staying in place.
    r.classes.insert_or_assign(name, ptr);
    r.chains.clear();
    return *ptr;
}

const LanguageClass* find_class(std::string_view name) {
    auto& r = registry();
    auto it = r.classes.find(name);
    return it == r.classes.end() ? nullptr : it->second.get();
}

void forget_classes(std::string_view prefix) {
    auto& r = registry();
    // The prefix is compared as plain text, so one that ends in "en" also takes names that go on
    // with "en_us".
    std::erase_if(r.classes, [&](const auto& kv) { return kv.first.starts_with(prefix); });
    std::erase_if(r.tried, [&](const auto& kv) { return kv.first.starts_with(prefix); });
    r.chains.clear();
}

void set_class_loader(std::string base_class, ClassLoader loader) {
    registry().loaders.insert_or_assign(std::move(base_class), std::move(loader));
}

const std::vector<Lexicon*>& _lex_refs(std::string_view class_name) {
    auto& r = registry();
    // The returned reference stays valid while other chains are added, since map nodes do not
    // move, but not after the chains are cleared.
    if (auto it = r.chains.find(class_name); it != r.chains.end()) return it->second;
    std::vector<Lexicon*> chain;
    // The starting class counts as seen, so an isa cycle that leads back to it stops there.
    std::set<std::string, std::less<>> seen{std::string(class_name)};
    walk_chain(class_name, seen, chain);
    return r.chains.emplace(std::string(class_name), std::move(chain)).first->second;
}

void clear_isa_scan() { registry().chains.clear(); }

bool _try_use(std::string_view class_name) {
    auto& r = registry();
    // A remembered failure is final until the entry is dropped by forget_classes or
    // _clear_try_use_cache, even if the class is defined later.
    if (auto it = r.tried.find(class_name); it != r.tried.end()) return it->second;
    bool ok = find_class(class_name) != nullptr;
    if (!ok) {
        auto loader = r.loaders.find(base_of(class_name));
        if (loader != r.loaders.end()) {
            ClassLoader fn = loader->second;  // the loader may change the registry
            // The loader's word alone is not enough: the class must be in the registry afterwards.
            ok = fn(class_name) && find_class(class_name) != nullptr;
        }
    }
    r.tried.insert_or_assign(std::string(class_name), ok);
    return ok;
}

void _clear_try_use_cache() { registry().tried.clear(); }

// ---------------------------------------------------------------------------
// Language tags

std::string normalise_tag(std::string_view tag) {
    // Changes characters one for one and, unlike class_form in LangTags, keeps any suffix after
    // '.' or '@'.
    std::string out(tag);
    for (char& c : out) {
        if (c == '-') c = '_';
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The tag becomes part of a class name that is passed to a loader, so only these characters are
// let through. Upper case and hyphens fail as well, which means a tag has to be normalised before
// it can pass.
bool is_safe_tag(std::string_view tag) noexcept {
    return !tag.empty() && std::all_of(tag.begin(), tag.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

std::vector<std::string> fallback_languages() { return {"i_default", "en", "en_us"}; }
std::vector<std::string> fallback_language_classes() { return {}; }

std::vector<std::string> _langtag_munging(const std::vector<std::string>& tags) {
    namespace LT = Orvane::CPAN::I18N::LangTags;
    std::vector<std::string> out;
    for (const auto& t : tags) {
        std::string lt = LT::locale2language_tag(t);
        // Text that is no valid tag is kept as it came, so it still takes part in the later steps.
        if (lt.empty()) lt = t;
        out.push_back(lt);
        // The main tag has hyphens here and the alternates have underscores; _add_supers brings
        // both to one form.
        for (auto& alt : LT::alternate_language_tags(lt)) out.push_back(std::move(alt));
    }
    return out;
}

std::vector<std::string> _add_supers(std::vector<std::string> tags) {
    namespace LT = Orvane::CPAN::I18N::LangTags;
    for (auto& t : tags) t = normalise_tag(t);
    // With MATCH_SUPERS on, {"pt-BR"} ends up as pt_br, pt, i_default, en, en_us. The fallbacks
    // may repeat tags already in the list, and get_handle skips such repeats.
    std::vector<std::string> out = MATCH_SUPERS ? LT::implicate_supers_tightly(tags) : tags;
    for (auto& p : LT::panic_languages(out)) out.push_back(normalise_tag(p));
    for (auto& f : fallback_languages()) out.push_back(normalise_tag(f));
    return out;
}

std::vector<std::string> _ambient_langprefs() { return Orvane::CPAN::I18N::LangTags::ambient_langprefs(); }

// ---------------------------------------------------------------------------
// Handles

namespace {

// The engine's own methods: never callable from a bracket group.
const std::vector<std::string>& engine_method_names() {
    // failure_handler_auto is listed here and is also in the method table: a failure handler may
    // name it, but a message may not.
    static const std::vector<std::string> names = {
        "maketext", "new", "init", "get_handle", "fail_with", "failure_handler_auto",
        "blacklist", "whitelist", "language_tag", "encoding", "fallback_languages",
        "fallback_language_classes",
        // the engine's reserved-character names
        "_compile", "_die_pointing", "_lex_refs", "_try_use", "_langtag_munging", "_add_supers",
        "_ambient_langprefs", "_clear_try_use_cache"};
    return names;
}

struct EngineHandle final : Handle {
    EngineHandle() = default;
};

}  // namespace

Factory engine_factory() {
    return [] { return std::shared_ptr<Handle>(std::make_shared<EngineHandle>()); };
}

Handle::Handle() = default;
Handle::~Handle() = default;

std::shared_ptr<Handle> Handle::create(std::string_view class_name) {
    auto& r = registry();
    auto it = r.classes.find(class_name);
    if (it == r.classes.end())
        throw Error::raw<Error>("The language class “" + std::string(class_name) + "” is not defined.");
    // Holding the class by shared pointer keeps it alive even if the factory or init replaces it
    // in the registry.
    std::shared_ptr<const LanguageClass> cls = it->second;
    if (!cls->factory)
        throw Error::raw<Error>("The language class “" + std::string(class_name) + "” cannot make handles.");
    std::shared_ptr<Handle> h = cls->factory();
    // The class is attached and the engine's names are blocked before init runs, so init works on
    // a handle that is already set up.
    h->class_ = cls.get();
    h->class_keep_ = cls;
    h->blacklist();
    h->init();
    return h;
}

std::shared_ptr<Handle> Handle::get_handle(std::string_view base_class, std::vector<std::string> tags) {
    // Remembered before tags is replaced, because only tags from the caller go through
    // _langtag_munging; the ambient ones are already in class form.
    const bool given = !tags.empty();
    if (!given) tags = _ambient_langprefs();
    std::set<std::string, std::less<>> tried;
    auto attempt = [&](const std::vector<std::string>& list) -> std::shared_ptr<Handle> {
        for (const auto& tag : list) {
            if (tag.empty()) continue;
            std::string module = std::string(base_class) + std::string(CLASS_SEPARATOR) + tag;
            // tried spans both passes, so a class that failed in the first is not attempted again
            // in the second.
            if (!tried.emplace(module).second) continue;
            if (!is_safe_tag(tag)) continue;
            if (!_try_use(module)) continue;
            return create(module);
        }
        return nullptr;
    };
    // The tags are tried first exactly as they are, then in extended form. "pt-BR" fails the first
    // pass because of its hyphen and capitals, and the second tries pt_br, pt and the fallback
    // languages.
    if (auto h = attempt(tags)) return h;
    if (given) tags = _langtag_munging(tags);
    tags = _add_supers(std::move(tags));
    // A null result means that not even a fallback language has a usable class.
    return attempt(tags);
}

// The pointer refers into the cache and lasts only until the entry is replaced or erased, so
// maketext copies the value before running it.
const Value* Handle::cached(std::string_view phrase) const {
    auto it = lex_cache_.find(phrase);
    return it == lex_cache_.end() ? nullptr : &it->second;
}

const Value& Handle::store(std::string_view phrase, Value value) {
    return lex_cache_.insert_or_assign(std::string(phrase), std::move(value)).first->second;
}

// A value without a program is finished text; run returns it without looking at the arguments.
Value Handle::compile_for_cache(std::string_view text) {
    if (!has_special_chars(text)) return Value{std::string(text), nullptr};
    return _compile(text);
}

std::string Handle::run(const Value& value, std::string_view phrase, std::span<const json> args) {
    if (!value.program) return value.text;
    std::shared_ptr<const Program> program = value.program;  // the cache may change meanwhile
    ErrnoGuard keep;
    try {
        // An exception from a formatting method is rethrown with the phrase in its text, since the
        // method's own error does not say which message called it.
        return program->run(*this, args);
    } catch (const std::exception& e) {
        throw Error::raw<MethodError>("Error in the message “" + std::string(phrase) +
                                      "”: " + Orvane::Exception::get_string_no_id(e));
    }
}

std::string Handle::maketext(Phrase phrase_, const Args& args) {
    const std::string_view phrase = phrase_.text();
    // The cache is asked before any lexicon, so a changed lexicon entry has no effect on a phrase
    // that this handle has already cached.
    if (const Value* v = cached(phrase)) {
        // A method called by the message may empty the cache, so the value is copied first.
        Value hold = *v;
        return run(hold, phrase, args);
    }
    // Phrases that begin with the reserved character are looked up like others but are never used
    // as their own text.
    const bool reserved = !phrase.empty() && phrase[0] == RESERVED_CHAR;
    // auto_mode has three states: true and false decide for the whole handle, while unset leaves
    // the choice to each lexicon's auto_lexicon.
    bool compile_itself = !reserved && auto_mode.value_or(false);
    for (const Lexicon* lex : _lex_refs(class_name())) {
        if (auto stored = lex->get(phrase)) {
            // In a one-sided lexicon an empty entry means that the phrase is its own text.
            std::string_view text = (stored->empty() && lex->one_sided) ? phrase : *stored;
            Value hold = store(phrase, compile_for_cache(text));
            return run(hold, phrase, args);
        }
        // The first automatic lexicon ends the search, so an entry further along the chain is not
        // used.
        if (!reserved && auto_mode.value_or(lex->auto_lexicon)) {
            compile_itself = true;
            break;
        }
    }
    if (compile_itself) {
        Value hold = store(phrase, compile_for_cache(phrase));
        return run(hold, phrase, args);
    }
    if (auto it = lex_cache_.find(phrase); it != lex_cache_.end()) lex_cache_.erase(it);
    if (auto* fn = std::get_if<FailCallable>(&fail_)) {
        // Copied because the handler may call fail_with and so replace the object that is being
        // run.
        FailCallable handler = *fn;
        return handler(*this, phrase, args);
    }
    if (auto* name = std::get_if<std::string>(&fail_)) {
        Method m = find_method(*name);
        if (!m) throw Error::raw<Error>("The failure handler “" + *name + "” is not a method of the handle.");
        // A handler given by name takes the phrase as its first parameter and the call's arguments
        // after it.
        Args all;
        all.reserve(args.size() + 1);
        all.emplace_back(std::string(phrase));
        all.insert(all.end(), args.begin(), args.end());
        return m(*this, Params(all));
    }
    // Reached when no failure handler is set.
    throw Error::raw<UnknownPhrase>("The phrase “" + std::string(phrase) + "” is in no lexicon of the class “" +
                                    class_name() + "”.");
}

const FailHandler& Handle::fail_with() { return fail_; }

const FailHandler& Handle::fail_with(FailHandler handler) {
    // An empty handler changes nothing, so this call cannot remove one that is already set.
    if (!std::holds_alternative<std::monostate>(handler)) fail_ = std::move(handler);
    return fail_;
}

std::string Handle::failure_handler_auto(std::string_view phrase, const Args& args) {
    auto it = failure_lex_.find(phrase);
    // Kept apart from lex_cache_, so maketext still sees the phrase as missing and goes to the
    // failure handler on each call.
    if (it == failure_lex_.end()) it = failure_lex_.emplace(std::string(phrase), compile_for_cache(phrase)).first;
    Value hold = it->second;
    return run(hold, phrase, args);
}

void Handle::blacklist(const std::vector<std::string>& names) {
    // The engine's names are added once, on the first call, which create makes before init.
    if (!blacklist_filled_) {
        blacklist_filled_ = true;
        for (const auto& n : engine_method_names()) blacklist_.insert(n);
    }
    for (const auto& n : names) blacklist_.insert(n);
    // Cached programs were checked against the old lists, so they must be compiled again.
    lex_cache_.clear();
}

void Handle::whitelist(const std::vector<std::string>& names) {
    // Without a whitelist every name passes; once one exists, only listed names do. A call with an
    // empty list therefore blocks every method.
    if (!whitelist_) whitelist_.emplace();
    for (const auto& n : names) whitelist_->insert(n);
    lex_cache_.clear();
}

bool Handle::is_blacklisted(std::string_view name) const { return blacklist_.find(name) != blacklist_.end(); }

bool Handle::is_whitelisted(std::string_view name) const {
    return !whitelist_ || whitelist_->find(name) != whitelist_->end();
}

std::optional<std::string> Handle::language_tag() const {
    // A class whose last name part is "pt_br" gives "pt-br". A name without a separator, or with
    // other characters in its last part, gives nothing.
    const std::string& name = class_name();
    auto pos = name.rfind(CLASS_SEPARATOR);
    if (pos == std::string::npos) return std::nullopt;
    std::string tag = name.substr(pos + CLASS_SEPARATOR.size());
    if (!is_word(tag)) return std::nullopt;
    for (char& c : tag) {
        if (c == '_') c = '-';
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return tag;
}

std::string Handle::encoding() const { return encoding_.empty() ? std::string("utf-8") : encoding_; }

// ---------------------------------------------------------------------------
// The compiler

Value Handle::_compile(std::string_view msg) {
    // The compiler reads the message once: text outside brackets gathers in chunk, text inside
    // goes into fields, and each closed group becomes a piece. "You have [quant,_1,file]." gives
    // the literal "You have ", a call of quant with argument 1 and "file", and the literal ".".
    if (!has_special_chars(msg)) return Value{std::string(msg), nullptr};

    auto program = std::make_shared<Program>();
    std::string chunk;         // literal text outside a group
    std::string literal_all;   // the whole message's literal text
    bool in_group = false;
    std::size_t group_start = 0;
    // Inside a group the list is never empty: the first field is the method name and the last is
    // the one being filled.
    std::vector<std::string> fields;
    bool group_has_text = false;
    int groups = 0;

    // Runs before each group and at the end of the message, which keeps the pieces in message
    // order.
    auto flush = [&] {
        if (chunk.empty()) return;
        Piece p;
        p.text = std::move(chunk);
        program->pieces.push_back(std::move(p));
        chunk.clear();
    };
    auto add_text = [&](std::string_view text) {
        if (!in_group) {
            chunk += text;
            literal_all += text;
            return;
        }
        for (char c : text) {
            if (c == ',') {
                // A comma counts as content even when the fields around it are empty, so "[,]" is
                // a group while "[ ]" is not.
                fields.emplace_back();
                group_has_text = true;
                continue;
            }
            // Blanks are kept: in "[quant, _1]" the second field is " _1", which is literal text
            // and not an argument.
            fields.back() += c;
            if (!is_blank(c)) group_has_text = true;
        }
    };
    auto add_escaped = [&](char c) {  // a character that never splits a group
        if (!in_group) {
            chunk += c;
            literal_all += c;
            return;
        }
        fields.back() += c;
        group_has_text = true;
    };
    auto close_group = [&](std::size_t close_pos) {
        // A group that is empty or holds only blanks produces no output and is not counted.
        if (!group_has_text) return;
        std::string name = fields.front();
        std::vector<std::string> params(fields.begin() + 1, fields.end());
        // In "[_1,abc]" the first field is itself a value, so it moves to the parameters and the
        // empty name makes the group an interpolation: argument 1 followed by "abc".
        if (arg_number(name) || name == ALL_ARGS) {
            params.insert(params.begin(), name);
            name.clear();
        }
        // The short forms are replaced before the checks below, since neither sign would pass as a
        // word. The lists therefore apply to the full names.
        if (name == "*") name = "quant";
        else if (name == "#") name = "numf";

        Piece piece;
        if (name.empty()) {
            piece.kind = Piece::Kind::Interpolation;
        } else if (is_word(name) && name[0] != RESERVED_CHAR && !is_blacklisted(name) && is_whitelisted(name)) {
            // The black- and whitelist are consulted here and not in run, so a compiled program is
            // tied to the lists as they stood.
            piece.kind = Piece::Kind::Method;
            piece.text = name;
            piece.method = find_method(name);
        } else {
            // These numbers put the caret under the opening bracket. In "Hi [_x]" the brackets are
            // at 3 and 6, so the length is 2 and the caret position is 7 - 3 - 1 = 3.
            const std::size_t group_len = close_pos - group_start - 1;
            _die_pointing(msg, "“" + name + "” is not a method that a bracket group may call", close_pos + 1,
                          group_len + 1);
        }
        for (auto& text : params) {
            Param p;
            if (text == ALL_ARGS) {
                p.kind = Param::Kind::AllArgs;
            } else if (auto n = arg_number(text)) {
                p.kind = Param::Kind::Arg;
                p.index = *n;
            } else {
                p.literal = std::move(text);
            }
            piece.params.push_back(std::move(p));
        }
        program->pieces.push_back(std::move(piece));
        ++groups;
    };

    const std::size_t n = msg.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = msg[i];
        if (c == '~') {
            // A tilde at the very end has nothing to escape and stands for itself.
            if (i + 1 >= n) {
                add_escaped('~');
                ++i;
                continue;
            }
            const char d = msg[i + 1];
            if (d == '~' || d == '[' || d == ']') add_escaped(d);
            else if (d == ',') {
                // Inside a group "~," is a comma that does not split the fields. Outside, commas
                // are not special, so both characters stay.
                if (in_group) add_escaped(',');
                else add_text("~,");
            } else {
                // An unknown escape is kept whole: "~a" comes out as "~a".
                add_escaped('~');
                add_escaped(d);
            }
            i += 2;
        } else if (c == '[') {
            // Groups do not nest, so a bracket inside one must be written "~[".
            if (in_group) _die_pointing(msg, "a bracket group may not hold “[”", i + 1, 0);
            flush();
            in_group = true;
            group_start = i;
            fields.assign(1, std::string());
            group_has_text = false;
            ++i;
        } else if (c == ']') {
            if (!in_group) _die_pointing(msg, "“]” closes no bracket group", i + 1, 0);
            in_group = false;
            close_group(i);
            ++i;
        } else {
            // Plain text is taken in one run up to the next special character.
            std::size_t j = msg.find_first_of("~[]", i);
            if (j == std::string_view::npos) j = n;
            add_text(msg.substr(i, j - i));
            i = j;
        }
    }
    if (in_group) _die_pointing(msg, "the bracket group is not closed", n, 0);
    flush();

    // A message with escapes but no counted group, such as "50~~", needs no program: its finished
    // text "50~" is stored directly.
    if (groups == 0) return Value{std::move(literal_all), nullptr};
    if (program->pieces.empty()) return Value{std::string(), nullptr};
    return Value{std::string(), std::move(program)};
}

// Throws a CompileError with the message and a caret under the character at token_end - offset -
// 1. Callers pass the position just after the token, and an offset that reaches back to its start.
void Handle::_die_pointing(std::string_view message, std::string_view error, std::size_t token_end,
                           std::size_t offset) const {
    std::string text = "Bracket notation error: " + std::string(error) + ", in the message:\n" +
                       std::string(message);
    const auto newline = message.find('\n');
    // With several lines the caret would stand under the wrong one, so it is drawn only when the
    // message has no newline or just one at its end.
    if (newline == std::string_view::npos || newline + 1 == message.size()) {
        const long pos = static_cast<long>(token_end) - static_cast<long>(offset) - 1;
        std::string pointer;
        // One filler per character before the position; tabs are kept so the
        // caret lines up under a tabbed message.
        for (long k = 0; k < pos && k < static_cast<long>(message.size()); ++k) {
            const unsigned char ch = static_cast<unsigned char>(message[static_cast<std::size_t>(k)]);
            // UTF-8 continuation bytes take no column, so a two-byte letter moves the caret by
            // one.
            if ((ch & 0xC0) == 0x80) continue;
            pointer += ch == '\t' ? '\t' : ' ';
        }
        // Drops the message's own final newline, which would put an empty line between text and
        // caret.
        if (!text.empty() && text.back() == '\n') text.pop_back();
        text += "\n" + pointer + "^";
    }
    throw Error::raw<CompileError>(std::move(text), {{"class", class_name()}});
}

// ---------------------------------------------------------------------------
// Methods of the engine

namespace {

using Table = std::map<std::string_view, Method, std::less<>>;

const Table& engine_methods() {
    static const Table table = {
        {"sprintf", [](Handle& h, const Params& p) { return h.sprintf(p); }},
        {"numf", [](Handle& h, const Params& p) { return h.numf(p); }},
        {"quant", [](Handle& h, const Params& p) { return h.quant(p); }},
        {"numerate", [](Handle& h, const Params& p) { return h.numerate(p); }},
        {"failure_handler_auto",
         [](Handle& h, const Params& p) {
             // Undoes the layout that maketext builds for a named handler: parameter 0 is the
             // phrase and the rest are the call's arguments.
             Args rest;
             for (std::size_t i = 1; i < p.size(); ++i) rest.push_back(p[i]);
             return h.failure_handler_auto(p.text(0), rest);
         }},
    };
    return table;
}

}  // namespace

Method Handle::find_method(std::string_view name) const {
    const Table& t = engine_methods();
    auto it = t.find(name);
    return it == t.end() ? nullptr : it->second;
}

std::string Handle::call(std::string_view name, const Args& args) {
    Method m = find_method(name);
    if (!m) throw Error::raw<Error>("The handle has no formatting method “" + std::string(name) + "”.");
    return m(*this, Params(args));
}

std::string Handle::sprintf(const Params& p) {
    std::vector<json> values;
    // Parameters are scattered pointers, while format_printf needs the values side by side, so
    // they are copied.
    for (std::size_t i = 1; i < p.size(); ++i) values.push_back(p[i]);
    return format_printf(p.text(0), values);
}

namespace {

std::string format_double(double v, char conv, int precision, bool alt);

// Inserts ',' between groups of three digits of the leading integer part.
void commify(std::string& s) {
    // A sign is stepped over so that no comma can follow it: "-123" stays as it is.
    std::size_t start = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    std::size_t end = start;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
    // Commas go in from right to left, so an insertion does not shift the places still to come:
    // "1234567.5" gets them at 4 and 1 and becomes "1,234,567.5".
    for (long pos = static_cast<long>(end) - 3; pos > static_cast<long>(start); pos -= 3)
        s.insert(static_cast<std::size_t>(pos), 1, ',');
}

}  // namespace

std::string Handle::numf(const Params& p) {
    const double n = Orvane::Value::to_number(p[0]);
    std::string text;
    // Whole numbers below 1e10 are written in full; others get six significant digits. 1234.5678
    // becomes "1234.57", then "1,234.57", and 1e10 becomes "1E+10".
    if (std::fabs(n) < 1e10 && n == std::trunc(n)) text = Orvane::Value::number_text(n);
    else text = format_double(n, 'G', 6, false);
    commify(text);
    // Both signs are swapped in one pass, since two separate replacements would merge them:
    // "1,234.57" turns into "1.234,57".
    if (numf_comma)
        for (char& c : text) c = c == ',' ? '.' : c == '.' ? ',' : c;
    return text;
}

std::string Handle::quant(const Params& p) {
    const double n = Orvane::Value::to_number(p[0]);
    // Without any word forms the value is returned as it came, without grouping.
    if (p.size() < 2) return p.text(0);
    // The fourth parameter is the text for zero and replaces the number too: 0 with "file",
    // "files", "no files" gives "no files".
    if (n == 0 && p.size() > 3) return p.text(3);
    // Both helpers read the number from parameter 0, so they get the whole list: 1234 with "file"
    // gives "1,234 files".
    return numf(p) + " " + numerate(p);
}

std::string Handle::numerate(const Params& p) {
    const double n = Orvane::Value::to_number(p[0]);
    if (p.size() < 2) return {};
    // With just a singular, the plural is that word plus "s". Only exactly 1 is singular, so 0, -1
    // and 1.5 take the plural.
    if (p.size() == 2) return n == 1 ? p.text(1) : p.text(1) + "s";
    return n == 1 ? p.text(1) : p.text(2);
}

// ---------------------------------------------------------------------------
// The typed printf

namespace {

// The parsed flags and sizes of one conversion. -1 means not given, which differs from 0: a
// precision of 0 cuts a string to nothing.
struct Spec {
    bool left = false, plus = false, space = false, zero = false, alt = false;
    int width = -1;
    int precision = -1;
};

// Counts the bytes that are not UTF-8 continuation bytes, so widths are in characters.
std::size_t code_points(std::string_view s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The first `n` code points of `s`.
std::string_view first_code_points(std::string_view s, std::size_t n) {
    std::size_t i = 0, seen = 0;
    for (; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            // Stops at the first byte of the next character, so a multi-byte sequence is not cut
            // in half.
            if (seen == n) break;
            ++seen;
        }
    }
    return s.substr(0, i);
}

// Pads `body` (after a sign or prefix `head`) to the width.
std::string pad(const Spec& s, std::string head, std::string body, bool numeric) {
    // The sign or prefix is part of the width.
    const std::size_t len = code_points(head) + code_points(body);
    if (s.width < 0 || len >= static_cast<std::size_t>(s.width)) return head + body;
    const std::size_t fill = static_cast<std::size_t>(s.width) - len;
    // Left alignment wins over zero filling, because zeros after the digits would change the
    // number.
    if (s.left) return head + body + std::string(fill, ' ');
    // Zeros go between sign and digits: "%05d" with -42 gives "-0042".
    if (numeric && s.zero) return head + std::string(fill, '0') + body;
    return std::string(fill, ' ') + head + body;
}

std::string sign_of(bool negative, const Spec& s) {
    if (negative) return "-";
    if (s.plus) return "+";
    if (s.space) return " ";
    return {};
}

template <class T>
std::string to_base(T v, int base) {
    // A 64-bit value has at most 64 digits and a sign in any base, so the buffer suffices and the
    // error code needs no test.
    char buf[72];
    auto r = std::to_chars(buf, buf + sizeof buf, v, base);
    return std::string(buf, r.ptr);
}

std::string chars_double(double v, std::chars_format fmt, int precision) {
    char buf[512];
    // to_chars ignores the process locale, so the decimal sign is '.', which numf and
    // format_double look for.
    auto r = std::to_chars(buf, buf + sizeof buf, v, fmt, precision);
    if (r.ec != std::errc()) return "0";
    return std::string(buf, r.ptr);
}

// %f %e %g (and %G, used by the engine's numf) of a finite or infinite value,
// without sign.
std::string format_double(double v, char conv, int precision, bool alt) {
    if (std::isnan(v)) return "NaN";
    // convert passes an absolute value and adds the sign itself; numf passes the signed number, so
    // the minus is needed for it.
    if (std::isinf(v)) return v < 0 ? "-Inf" : "Inf";
    if (precision < 0) precision = 6;
    std::string s;
    const bool upper = conv == 'G';
    if (conv == 'f') {
        s = chars_double(v, std::chars_format::fixed, precision);
        if (alt && precision == 0) s += '.';
    } else if (conv == 'e') {
        s = chars_double(v, std::chars_format::scientific, precision);
        if (alt && precision == 0) s.insert(s.find('e'), ".");
    } else {
        // For %g the precision counts significant digits, and 0 is treated as 1.
        const int p = precision == 0 ? 1 : precision;
        int exponent = 0;
        if (v != 0) {
            // The exponent is read after rounding to p digits, since rounding can raise it:
            // 999999.7 with six digits becomes 1.00000e+06, so the exponent is 6 and the
            // scientific form is chosen.
            std::string e = chars_double(v, std::chars_format::scientific, p - 1);
            exponent = std::atoi(e.c_str() + e.find('e') + 1);
        }
        if (exponent < p && exponent >= -4)
            s = chars_double(v, std::chars_format::fixed, p - 1 - exponent);
        else
            s = chars_double(v, std::chars_format::scientific, p - 1);
        if (!alt) {
            auto epos = s.find('e');
            // The exponent is split off so that trimming zeros cannot touch it: "1.00000e+10"
            // becomes "1e+10".
            std::string mant = s.substr(0, epos), exp = epos == std::string::npos ? "" : s.substr(epos);
            // Without a decimal point the final zeros are part of the number, as in "100", and
            // must stay.
            if (mant.find('.') != std::string::npos) {
                while (!mant.empty() && mant.back() == '0') mant.pop_back();
                if (!mant.empty() && mant.back() == '.') mant.pop_back();
            }
            s = mant + exp;
        } else if (s.find('.') == std::string::npos) {
            auto epos = s.find('e');
            s.insert(epos == std::string::npos ? s.size() : epos, ".");
        }
        if (upper)
            for (char& c : s)
                if (c == 'e') c = 'E';
    }
    return s;
}

std::string convert(char conv, const Spec& s, const json& value) {
    switch (conv) {
    case 's': {
        std::string t = Orvane::Value::to_text(value);
        // For text the precision is a maximum length in characters, not bytes.
        if (s.precision >= 0) t = std::string(first_code_points(t, static_cast<std::size_t>(s.precision)));
        return pad(s, {}, t, false);
    }
    case 'c': {
        std::string t;
        const auto cp = Orvane::Value::to_integer(value);
        // A negative number becomes the replacement character U+FFFD, and the upper limit keeps
        // the value within 32 bits before the cast.
        UTF8::append_code_point(t, cp < 0 ? 0xFFFD : static_cast<std::uint32_t>(std::min<std::int64_t>(cp, 0x7FFFFFFF)));
        return pad(s, {}, t, false);
    }
    case 'd': {
        const std::int64_t v = Orvane::Value::to_integer(value);
        // The value is negated as an unsigned number, because the smallest 64-bit integer has no
        // positive counterpart and its signed negation would overflow.
        std::string digits = v < 0 ? to_base(-static_cast<std::uint64_t>(v), 10) : to_base(static_cast<std::uint64_t>(v), 10);
        if (s.precision >= 0) {
            // As in C, zero with precision 0 prints no digits.
            if (s.precision == 0 && v == 0) digits.clear();
            if (digits.size() < static_cast<std::size_t>(s.precision))
                digits.insert(0, static_cast<std::size_t>(s.precision) - digits.size(), '0');
        }
        Spec t = s;
        // A precision turns zero filling off: "%06.3d" with 5 gives three blanks and "005".
        if (s.precision >= 0) t.zero = false;
        return pad(t, sign_of(v < 0, s), digits, true);
    }
    case 'u':
    case 'x':
    case 'o': {
        // A negative number wraps to its two's complement value, so -1 under %x gives sixteen "f".
        const std::uint64_t v = static_cast<std::uint64_t>(Orvane::Value::to_integer(value));
        std::string digits = to_base(v, conv == 'u' ? 10 : conv == 'x' ? 16 : 8);
        if (s.precision >= 0) {
            if (s.precision == 0 && v == 0) digits.clear();
            if (digits.size() < static_cast<std::size_t>(s.precision))
                digits.insert(0, static_cast<std::size_t>(s.precision) - digits.size(), '0');
        }
        std::string head;
        if (s.alt && v != 0 && conv == 'x') head = "0x";
        // The octal prefix is itself a zero digit and is added only when the precision has not put
        // one there: "%#.3o" with 8 stays "010".
        if (s.alt && conv == 'o' && (digits.empty() || digits[0] != '0')) digits.insert(0, "0");
        Spec t = s;
        if (s.precision >= 0) t.zero = false;
        return pad(t, head, digits, true);
    }
    default: {  // f e g
        const double v = Orvane::Value::to_number(value);
        // The sign is kept apart from the digits so that pad can place zeros between them.
        std::string body = format_double(std::fabs(v), conv, s.precision, s.alt);
        Spec t = s;
        // Infinity and NaN are words here, so they are padded with blanks.
        if (!std::isfinite(v)) t.zero = false;
        // signbit also detects negative zero, which keeps its minus; NaN gets no sign from its
        // sign bit.
        return pad(t, sign_of(std::signbit(v) && !std::isnan(v), s), body, true);
    }
    }
}

void note_unsupported(std::string_view format, std::string_view spec) {
    static std::set<std::string, std::less<>> logged;
    // Each format is reported once, by its first unsupported conversion, and the size limit keeps
    // both the set and the log from growing without end.
    if (logged.size() > 1000 || !logged.emplace(format).second) return;
    Orvane::Debug::log_warn("sprintf: the conversion “" + std::string(spec) +
                            "” is not supported and stays as text in the format “" + std::string(format) + "”.");
}

}  // namespace

std::string format_printf(std::string_view format, std::span<const json> values) {
    std::string out;
    // Moves on only for a supported conversion; "%%" and unsupported ones use up no value.
    std::size_t next = 0;
    std::size_t i = 0;
    const std::size_t n = format.size();
    while (i < n) {
        const std::size_t pct = format.find('%', i);
        if (pct == std::string_view::npos) {
            out += format.substr(i);
            break;
        }
        out += format.substr(i, pct - i);
        std::size_t j = pct + 1;
        Spec s;
        // A leading 0 is taken as a flag before the width is read, so "%08d" means zero filling
        // with width 8.
        for (; j < n; ++j) {
            const char f = format[j];
            if (f == '-') s.left = true;
            else if (f == '+') s.plus = true;
            else if (f == ' ') s.space = true;
            else if (f == '0') s.zero = true;
            else if (f == '#') s.alt = true;
            else break;
        }
        auto read_number = [&](int& target) {
            std::size_t k = j;
            while (k < n && format[k] >= '0' && format[k] <= '9') ++k;
            if (k == j) return false;
            int v = 0;
            std::from_chars(format.data() + j, format.data() + k, v);
            // The cap bounds the padding that a format can ask for.
            target = std::min(v, 4096);
            j = k;
            return true;
        };
        read_number(s.width);
        if (j < n && format[j] == '.') {
            ++j;
            // A dot without digits means precision 0, so "%.f" prints no decimals.
            s.precision = 0;
            read_number(s.precision);
        }
        const char conv = j < n ? format[j] : '\0';
        // Only "%%" with nothing between gives a percent sign; "%5%" counts as unsupported.
        const bool plain_percent = conv == '%' && j == pct + 1;
        if (plain_percent) {
            out += '%';
            i = j + 1;
            continue;
        }
        // strchr also finds the terminating zero, so the end of the format must be ruled out
        // first.
        if (conv != '\0' && std::strchr("sdufegxoc", conv)) {
            // A conversion without a value of its own formats null.
            out += convert(conv, s, next < values.size() ? values[next] : null_json());
            ++next;
            i = j + 1;
            continue;
        }
        // Unsupported: the text of the conversion stays as it is.
        const std::size_t end = conv == '\0' ? n : j + 1;
        // A format that ends within a conversion, such as "50%", is copied to its end, so the loop
        // stops there.
        note_unsupported(format, format.substr(pct, end - pct));
        out += format.substr(pct, end - pct);
        i = end;
    }
    return out;
}

}  // namespace Orvane::CPAN::Locale::Maketext
