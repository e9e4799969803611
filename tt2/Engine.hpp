// tt2::Engine: renders Template Toolkit 2 templates.
//
// The engine renders the TT2 language as Perl's Template Toolkit does, so that
// a template written for it gives the same text with the same variables:
// directives (GET SET DEFAULT CALL IF/ELSIF/ELSE/UNLESS FOREACH WHILE NEXT LAST
// SWITCH/CASE INCLUDE PROCESS INSERT BLOCK WRAPPER MACRO FILTER USE
// TRY/CATCH/FINAL/THROW RETURN STOP CLEAR), expressions, virtual methods and
// filters. Text is UTF-8; lengths, case and positions count characters.
//
//   tt2::Engine engine({.include_path = {"/srv/templates"}});
//   std::string page;
//   if (auto r = engine.process("page.tt", vars, page); !r) log(r.error->message());
//
// Left out, because the templates of this system have no use for them and some
// would let template text run code: PERL and RAWPERL blocks (embedded Perl),
// EVAL of template text built at run time (the eval/evaltt filters), TAGS
// changes, INTERPOLATE mode, VIEW, META, DEBUG, references (\var), the
// file-writing filters (redirect, stdout, stderr) and template name prefixes.
//
// Limits keep a faulty template from running away: WHILE stops after 1000
// rounds (as in the language), INCLUDE/PROCESS/WRAPPER/macro nesting is bounded
// (Options::max_depth) and a template may not include itself unless
// Options::recursion is set; regular expressions run under match limits; texts
// and lists that built-ins make are capped at 64 MiB.
//
// An engine is not thread-safe; use one per thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tt2/Value.hpp"

namespace tt2 {

// Where a template was found: its path (the key of the caches) and the time
// it was last changed (0 when unknown).
struct Location {
    std::string path;
    std::int64_t mtime = 0;
};

// Maps a template name to its text. The default is FileProvider.
class Provider {
public:
    virtual ~Provider() = default;
    // Finds the template `name`; nullopt when this provider does not have it.
    // Throws tt2::Exception("file", ...) when the name is refused.
    virtual std::optional<Location> locate(const std::string& name) = 0;
    // The text of a template that locate() found. Throws tt2::Exception("file", ...).
    virtual std::string load(const Location& where) = 0;
};

// Reads a file's whole text; throws tt2::Exception("file", ...) on failure.
using Reader = std::function<std::string(const std::string& path)>;
// The default reader: the file's bytes.
std::string read_file(const std::string& path);

// Templates found as files below the directories of an include path.
class FileProvider : public Provider {
public:
    // `absolute`: names that begin with "/" are allowed; `relative`: names that
    // begin with "./" or "../" are allowed. Any other name containing a ".."
    // component is refused.
    FileProvider(std::vector<std::string> include_path, bool absolute = false, bool relative = false,
                 Reader reader = read_file);
    std::optional<Location> locate(const std::string& name) override;
    std::string load(const Location& where) override;

private:
    std::vector<std::string> include_path_;
    bool absolute_, relative_;
    Reader reader_;
};

// A parsed template.
class Document;
using DocumentPtr = std::shared_ptr<const Document>;

// Parses `text`; throws tt2::Exception("file", "parse error - NAME line N: ...").
DocumentPtr parse(std::string_view text, const std::string& name);
// The compiled form of a parsed template: bytes that load_compiled reads
// back without parsing text, every byte of the template's text kept.
std::string compiled_form(const Document& doc);
// A template back from its compiled form; throws tt2::Exception("file", ...)
// when the data is damaged or of another version (the caller then re-parses).
DocumentPtr load_compiled(std::string_view data);

// A store for compiled forms (e.g. a directory), consulted before parsing.
class CompileCache {
public:
    virtual ~CompileCache() = default;
    // The stored compiled form for this location and time, if any.
    virtual std::optional<std::string> load(const Location& where) = 0;
    // Stores a compiled form; failures are the store's own business.
    virtual void store(const Location& where, const std::string& compiled) = 0;
};

// A failure of process(): the exception type and information, and where it
// happened.
struct Error {
    std::string type;           // "file", "undef", "parse", a THROW type, ...
    std::string info;
    std::string template_name;  // the template being rendered
    int line = 0;               // its line, 0 when unknown
    // "TYPE error - INFO" followed by " at NAME line N" when known.
    std::string message() const;
};

struct Result {
    std::optional<Error> error;
    explicit operator bool() const { return !error; }
};

class Engine;
// Makes a plug-in object for USE NAME(args).
using PluginFactory = std::function<Value(Engine& engine, const List& args)>;
// A virtual method: called with the value and the arguments.
using VMethod = std::function<Value(const Value& self, const List& args)>;
// A filter: the text in, the filtered text out.
using Filter = std::function<std::string(const std::string& text)>;
// Makes a filter from the arguments of FILTER NAME(args).
using FilterFactory = std::function<Filter(const List& args)>;

struct Options {
    std::vector<std::string> include_path;  // directories searched in order
    bool absolute = false;                  // allow names that begin with "/"
    bool relative = false;                  // allow names that begin with "./" or "../"
    bool recursion = false;                 // allow a template to include itself
    int max_depth = 100;                    // nesting of INCLUDE/PROCESS/WRAPPER/macros
    int stat_ttl = 1;                       // seconds a found template is reused unchecked (0: always check)
    std::shared_ptr<Provider> provider;     // replaces the FileProvider when set
    Reader reader;                          // reads template files when set
    std::shared_ptr<CompileCache> compile_cache;
};

class Engine {
public:
    explicit Engine(Options options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Renders the template `name` with `vars`, appending to `out` only on
    // success. Never throws for template errors.
    Result process(const std::string& name, const Hash& vars, std::string& out);
    // Renders template text given directly (named "input text").
    Result process_text(std::string_view text, const Hash& vars, std::string& out);

    // Registries, extensible at run time (e.g. by a plug-in's factory).
    void define_plugin(const std::string& name, PluginFactory factory);
    void define_filter(const std::string& name, Filter filter);
    void define_filter_factory(const std::string& name, FilterFactory factory);
    // `type` is "scalar" (or "item"), "list" (or "array") or "hash"; throws
    // std::invalid_argument for another type.
    void define_vmethod(std::string_view type, const std::string& name, VMethod fn);

    // The parsed template for a name, from the caches or the provider.
    // Throws tt2::Exception("file", ...).
    DocumentPtr fetch(const std::string& name);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tt2
