// The renderer: walks the node tree of a template with a stack of variable
// layers, the blocks in scope and the registries of the engine.

#include "tt2/Engine.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <unordered_map>

#include "tt2/detail/Ast.hpp"
#include "tt2/detail/Builtins.hpp"
#include "tt2/detail/Text.hpp"

namespace tt2 {

using detail::K;
using detail::Node;
using detail::Op;

// ------------------------------------------------------------------ files

std::string read_file(const std::string& path) {
    // O_CLOEXEC keeps the descriptor from leaking into a child process started by another thread
    // while the file is being read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Exception("file", path + ": " + std::strerror(errno));
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        // A read interrupted by a signal has delivered nothing, so it is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is saved first because close() may overwrite it before the message is built.
            int e = errno;
            ::close(fd);
            throw Exception("file", path + ": " + std::strerror(e));
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// An empty reader is replaced by read_file, so load() can call reader_ without checking it.
FileProvider::FileProvider(std::vector<std::string> include_path, bool absolute, bool relative, Reader reader)
    : include_path_(std::move(include_path)),
      absolute_(absolute),
      relative_(relative),
      reader_(reader ? std::move(reader) : Reader(read_file)) {}

namespace {
// Anything but a regular file counts as absent. A directory with the wanted name therefore does
// not stop the search in the later include directories.
std::optional<Location> stat_file(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return Location{path, static_cast<std::int64_t>(st.st_mtime)};
}

// Looks at whole path components, so "a/../b" is refused while "a..b/c" passes. The <= in the loop
// condition lets a name ending in a slash yield one last empty component before the loop ends.
bool has_parent_component(std::string_view name) {
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        std::string_view part = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (part == "..") return true;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return false;
}
}  // namespace

// Sorts a name into one of three forms: absolute, explicitly relative, or looked up along the
// include path. A form that the options forbid throws, while a file that is merely missing gives
// nullopt, which the callers turn into their own "not found" error.
std::optional<Location> FileProvider::locate(const std::string& name) {
    // c_str() would end at an embedded NUL, so the path opened would differ from the name that was
    // checked.
    if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
    if (name[0] == '/') {
        if (!absolute_) throw Exception("file", name + ": absolute paths are not allowed (set ABSOLUTE option)");
        return stat_file(name);
    }
    if (name.rfind("./", 0) == 0 || name.rfind("../", 0) == 0) {
        if (!relative_) throw Exception("file", name + ": relative paths are not allowed (set RELATIVE option)");
        return stat_file(name);
    }
    // Reached for plain names, which are joined to an include directory below; a ".." component
    // could otherwise climb out of that directory.
    if (has_parent_component(name)) throw Exception("file", name + ": parent directories are not allowed");
    // The first directory holding the file wins, so the order of include_path_ decides which of
    // two files with the same name is used.
    for (const auto& dir : include_path_) {
        if (auto loc = stat_file(dir + "/" + name)) return loc;
    }
    return std::nullopt;
}

std::string FileProvider::load(const Location& where) { return reader_(where.path); }

std::string Error::message() const {
    std::string m = type + " error - " + info;
    if (!template_name.empty()) {
        m += " at " + template_name;
        if (line > 0) m += " line " + std::to_string(line);
    }
    return m;
}

// ------------------------------------------------------------------ engine state

struct Engine::Impl {
    Engine& self;
    Options opts;
    std::shared_ptr<Provider> provider;
    std::map<std::string, PluginFactory, std::less<>> plugins;
    detail::FilterTable filters;
    detail::VMethodTable scalar_ops, list_ops, hash_ops;
    // A parsed tree and the modification time of the file it came from; a different time makes
    // locate_and_load parse the file again.
    struct Cached {
        std::int64_t mtime;
        DocumentPtr doc;
    };
    std::unordered_map<std::string, Cached> docs;  // by path
    // A tree and the moment its name was last looked up, which lets fetch skip the provider while
    // the entry is fresh.
    struct Checked {
        DocumentPtr doc;
        std::chrono::steady_clock::time_point at;
    };
    std::unordered_map<std::string, Checked> recent;  // by name, for stat_ttl

    Impl(Engine& e, Options o) : self(e), opts(std::move(o)) {
        // A provider given in the options replaces the file provider entirely; include_path,
        // absolute, relative and reader are then not used here.
        provider = opts.provider ? opts.provider
                                 : std::make_shared<FileProvider>(opts.include_path, opts.absolute, opts.relative,
                                                                  opts.reader);
        // The built-in tables are filled before any define_ call can run, so a definition by the
        // host under the same name replaces the built-in one.
        detail::add_scalar_vmethods(scalar_ops);
        detail::add_list_vmethods(list_ops);
        detail::add_hash_vmethods(hash_ops);
        detail::add_filters(filters);
    }

    DocumentPtr fetch(const std::string& name);
    DocumentPtr locate_and_load(const std::string& name);
};

// With stat_ttl above 0 a name found less than that many seconds ago is answered from `recent`
// without asking the provider, so a changed file may be noticed that much later. A failed lookup
// throws before anything is stored and is tried again next time.
DocumentPtr Engine::Impl::fetch(const std::string& name) {
    auto now = std::chrono::steady_clock::now();
    if (opts.stat_ttl > 0) {
        auto r = recent.find(name);
        if (r != recent.end() && now - r->second.at < std::chrono::seconds(opts.stat_ttl)) return r->second.doc;
    }
    DocumentPtr doc = locate_and_load(name);
    if (opts.stat_ttl > 0) recent[name] = Checked{doc, now};
    return doc;
}

// Tries the sources from cheapest to dearest: the tree in memory, the compile cache, then loading
// and parsing. The provider is asked for the location first because path and modification time
// decide whether a stored tree still fits.
DocumentPtr Engine::Impl::locate_and_load(const std::string& name) {
    auto loc = provider->locate(name);
    if (!loc) throw Exception("file", name + ": not found");
    // The key is the located path and not the name, so two names that lead to one file share one
    // tree.
    auto it = docs.find(loc->path);
    if (it != docs.end() && it->second.mtime == loc->mtime) return it->second.doc;
    DocumentPtr doc;
    if (opts.compile_cache) {
        if (auto data = opts.compile_cache->load(*loc)) {
            try {
                doc = load_compiled(*data);
            } catch (const std::exception&) {
                doc = nullptr;  // damaged: parse again
            }
        }
    }
    // A damaged cache entry also arrives here, and the store() below then replaces it with a fresh
    // compiled form.
    if (!doc) {
        doc = parse(provider->load(*loc), name);
        if (opts.compile_cache) opts.compile_cache->store(*loc, compiled_form(*doc));
    }
    // Replacing an entry does not free a tree that is still running, since each runtime keeps its
    // own DocumentPtr to what it fetched.
    docs[loc->path] = Cached{loc->mtime, doc};
    return doc;
}

namespace {

// Bounds how deep render_block may call itself over a whole run, which keeps deeply nested
// templates from exhausting the native stack.
constexpr int kMaxNesting = 400;
constexpr int kWhileMax = 1000;

// An exception travelling through the renderer: its type, information and the
// output that was made before it (kept by TRY, RETURN and STOP).
struct Thrown {
    std::string type;
    Value info;
    std::string text;
    std::string where;
    // Together with `where`, the template and statement that were running when raise() was called;
    // to_error passes both on to the host.
    int line = 0;
};

// How a statement ended. NEXT and LAST travel up as return values until a loop consumes them,
// while RETURN and STOP travel as Thrown exceptions.
enum class Flow { Normal, Next, Last };

// A layer of variables; INCLUDE, loops without a variable and macros add one,
// so that what they set stays inside while the values they share are shared.
struct Layer {
    Hash vars;
    // A borrowed hash that is read but not written through this pointer; the root layer uses it
    // for the host's variables, so they need no copying. It must outlive the layer.
    const Hash* base = nullptr;
    const Layer* parent = nullptr;

    // Searches from the innermost layer outwards, in each one the own variables before the base. A
    // variable that is stored but undefined still ends the search, so it hides one of the same
    // name further out.
    const Value* find(std::string_view name) const {
        for (const Layer* l = this; l; l = l->parent) {
            auto it = l->vars.find(name);
            if (it != l->vars.end()) return &it->second;
            if (l->base) {
                auto jt = l->base->find(name);
                if (jt != l->base->end()) return &jt->second;
            }
        }
        return nullptr;
    }
    // Writes to this layer alone, even if an outer one has the name; that is what keeps an
    // assignment inside an INCLUDE from reaching its caller.
    void set(std::string_view name, Value v) {
        auto it = vars.find(name);
        if (it != vars.end())
            it->second = std::move(v);
        else
            vars.emplace(std::string(name), std::move(v));
    }
};

// Names starting with "_" or "." cannot be reached from a template: reading them gives an empty
// text and assigning to them does nothing.
bool is_private(std::string_view name) { return !name.empty() && (name[0] == '_' || name[0] == '.'); }

// Accepts an optional minus followed by at least one digit: "12" and "-1" are indexes, while "",
// "-" and "+1" are not.
bool is_index(std::string_view s) {
    std::size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
    if (i >= s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// The loop variable of FOREACH.
class Loop : public Object {
public:
    explicit Loop(List items) : items_(std::move(items)) {}
    std::size_t size() const { return items_.size(); }
    const Value& item(std::size_t i) const { return items_[i]; }
    void at(std::size_t i) { index_ = i; }

    // The position counts from 0 and `count` from 1, so odd, even and parity go by count: the
    // first of three items has index 0, count 1, parity "odd" and max 2. `prev` on the first item
    // and `next` on the last give an undefined value, and an unknown name gives nullopt.
    std::optional<Value> call(std::string_view name, const List&) override {
        auto n = static_cast<std::int64_t>(items_.size());
        auto i = static_cast<std::int64_t>(index_);
        if (name.empty()) return std::nullopt;
        if (name == "size") return Value(n);
        if (name == "max") return Value(n - 1);
        if (name == "index") return Value(i);
        if (name == "count" || name == "number") return Value(i + 1);
        if (name == "first") return Value(i == 0 ? 1 : 0);
        if (name == "last") return Value(i == n - 1 ? 1 : 0);
        if (name == "prev") return i > 0 ? items_[index_ - 1] : Value();
        if (name == "next") return i + 1 < n ? items_[index_ + 1] : Value();
        if (name == "odd") return Value((i + 1) % 2 ? 1 : 0);
        if (name == "even") return Value((i + 1) % 2 ? 0 : 1);
        if (name == "parity") return Value((i + 1) % 2 ? "odd" : "even");
        return std::nullopt;
    }
    std::string text() const override { return "Template::Iterator"; }

private:
    List items_;
    std::size_t index_ = 0;
};

// The `error` variable of a CATCH block.
class ErrorObject : public Object {
public:
    ErrorObject(std::string type, Value info, std::string text)
        : type_(std::move(type)), info_(std::move(info)), text_(std::move(text)) {}
    // `info` is handed back as the value that was thrown, so a hash given to THROW can still be
    // taken apart in the handler.
    std::optional<Value> call(std::string_view name, const List&) override {
        if (name == "type") return Value(type_);
        if (name == "info") return info_;
        if (name == "text") return Value(text_);
        return std::nullopt;
    }
    std::string text() const override { return type_ + " error - " + info_.text(); }

private:
    std::string type_;
    Value info_;
    std::string text_;
};

// A template or block ready to run.
struct Component {
    const Node* body = nullptr;
    const Document* doc = nullptr;  // set for a template file (not for a BLOCK)
    // Keeps the tree alive that `body` points into. It is empty for a block found through
    // blkstack_, whose document is kept alive by the template still running.
    DocumentPtr hold;
    std::string name;
};

// The state of one rendering. A new one is built for each call of Engine::process, so variables,
// published blocks and filter aliases do not carry over to the next.
class Runtime {
public:
    // The address of `vars` is kept, so the caller's hash must live as long as this object.
    Runtime(Engine::Impl& eng, const Hash& vars) : eng_(eng), alive_(std::make_shared<Runtime*>(this)) {
        root_.base = &vars;
        stash_ = &root_;
    }
    // Clears the pointer that macros reach through alive_, so a macro the host kept throws an
    // Exception when called later instead of using a dead runtime.
    ~Runtime() { *alive_ = nullptr; }

    // Renders the main template; gives the output or throws Thrown.
    std::string run(DocumentPtr doc) {
        stash_->set("template", Value::hash({{"name", Value(doc->name)}}));
        Component c{doc->body.get(), doc.get(), doc, doc->name};
        std::string out;
        try {
            // Passing false publishes the blocks of the main template in blocks_, where every
            // template it runs can find them.
            out = process(c, false);
        } catch (Thrown& t) {
            // STOP is a normal end: the output collected on the way up becomes the result. Other
            // types go on to run_document.
            if (t.type != "stop") throw;
            out = std::move(t.text);
        }
        return out;
    }

    const std::string& where() const { return name_; }
    int line() const { return line_; }

private:
    Engine::Impl& eng_;
    std::shared_ptr<Runtime*> alive_;
    Layer root_;
    // The current, innermost layer. LayerGuard moves it and puts it back, so it must not be kept
    // across the end of a guard.
    Layer* stash_;
    std::map<std::string, Component, std::less<>> blocks_;  // from the main and PROCESSed templates
    // Documents being run, innermost last. find_block searches them backwards, which is how an
    // INCLUDEd template finds its own blocks although they are not published.
    std::vector<const Document*> blkstack_;
    // Documents being run right now, used to detect recursion. Blocks have no document and are not
    // tracked here.
    std::set<const Document*> hot_;
    // Every template fetched in this run stays here to its end, because blocks_, macros and node
    // pointers refer into the trees without owning them all.
    std::vector<DocumentPtr> held_;
    // Filters by name or alias, for this run alone. An alias set by one FILTER directive is found
    // here by the later ones.
    std::map<std::string, Filter, std::less<>> filter_cache_;
    std::vector<std::string> components_;  // names of the templates and blocks being run
    // Counts templates, blocks and macro calls against the max_depth option, whereas nest_ counts
    // nested statement blocks against kMaxNesting.
    int depth_ = 0;
    int nest_ = 0;
    std::string name_;
    int line_ = 0;

    // ---------------------------------------------------------- errors

    [[noreturn]] void raise(std::string type, Value info) const {
        throw Thrown{std::move(type), std::move(info), {}, name_, line_};
    }

    // Runs `fn`, turning exceptions of callables, plug-ins and filters into Thrown.
    template <class F>
    auto guarded(F&& fn) -> decltype(fn()) {
        try {
            return fn();
        } catch (const Thrown&) {
            throw;
        } catch (const Exception& e) {
            raise(e.type(), Value(e.info()));
        } catch (const std::bad_alloc&) {
            raise("undef", Value("out of memory"));
        } catch (const std::exception& e) {
            raise("undef", Value(e.what()));
        }
    }

    struct NestGuard {
        Runtime& rt;
        explicit NestGuard(Runtime& r) : rt(r) {
            if (++rt.nest_ > kMaxNesting) {
                // The destructor does not run when a constructor throws, so the count is taken
                // back by hand before raising.
                --rt.nest_;
                rt.raise("file", Value("template nesting too deep"));
            }
        }
        ~NestGuard() { --rt.nest_; }
    };

    // Holds the new layer itself and makes it current for the guard's lifetime. Guards must end in
    // the reverse order of their creation, since each restores the layer it found.
    struct LayerGuard {
        Runtime& rt;
        Layer layer;
        Layer* saved;
        explicit LayerGuard(Runtime& r) : rt(r), saved(r.stash_) {
            layer.parent = saved;
            rt.stash_ = &layer;
        }
        ~LayerGuard() { rt.stash_ = saved; }
    };

    // ---------------------------------------------------------- components

    std::optional<Component> find_block(std::string_view name) {
        auto it = blocks_.find(name);
        if (it != blocks_.end()) return it->second;
        for (auto d = blkstack_.rbegin(); d != blkstack_.rend(); ++d) {
            auto b = (*d)->blocks.find(std::string(name));
            if (b != (*d)->blocks.end()) return Component{b->second.get(), nullptr, nullptr, std::string(name)};
        }
        return std::nullopt;
    }

    // A block takes precedence over a template file of the same name, and the provider is not
    // asked in that case.
    Component component(const std::string& name) {
        if (auto b = find_block(name)) return *b;
        if (name.empty()) raise("file", Value(": not found"));
        DocumentPtr doc = guarded([&] { return eng_.fetch(name); });
        held_.push_back(doc);
        return Component{doc->body.get(), doc.get(), doc, name};
    }

    // The output of a template or block; `localize` is INCLUDE's copy of the
    // variables (made by the caller), otherwise the blocks of a template file
    // stay visible afterwards, as PROCESS leaves them.
    std::string process(const Component& c, bool localize) {
        if (depth_ >= eng_.opts.max_depth) raise("file", Value("maximum include depth exceeded in '" + c.name + "'"));
        // If A includes B and B includes A, the second entry into A finds it in hot_ and raises,
        // unless the recursion option is on. Then max_depth is what ends an endless chain.
        if (c.doc && hot_.count(c.doc) && !eng_.opts.recursion)
            raise("file", Value("recursion into '" + c.name + "'"));
        // Published before the body runs, so the template can already use its own blocks; a later
        // template that defines the same name replaces the entry.
        if (c.doc && !localize) {
            for (const auto& [bname, body] : c.doc->blocks)
                blocks_[bname] = Component{body.get(), nullptr, c.hold, bname};
        }
        // Registers the component for the time it runs and undoes this in its destructor, so the
        // stacks stay balanced when an exception leaves the body. That matters because a TRY
        // further out may catch it and carry on.
        struct Enter {
            Runtime& rt;
            const Component& c;
            bool was_hot;
            std::string saved_name;
            int saved_line;
            Enter(Runtime& r, const Component& comp)
                : rt(r), c(comp), was_hot(false), saved_name(r.name_), saved_line(r.line_) {
                ++rt.depth_;
                rt.components_.push_back(c.name);
                if (c.doc) {
                    was_hot = rt.hot_.count(c.doc) > 0;
                    rt.hot_.insert(c.doc);
                    rt.blkstack_.push_back(c.doc);
                    rt.name_ = c.name;
                }
            }
            ~Enter() {
                --rt.depth_;
                rt.components_.pop_back();
                if (c.doc) {
                    rt.blkstack_.pop_back();
                    // With recursion allowed the same document may be entered twice; the inner
                    // exit must leave the mark that the outer entry still needs.
                    if (!was_hot) rt.hot_.erase(c.doc);
                }
                rt.name_ = saved_name;
                rt.line_ = saved_line;
            }
        } enter(*this, c);
        return run_body(*c.body);
    }

    // A template body: RETURN ends it, keeping what it made.
    std::string run_body(const Node& body) {
        std::string out;
        try {
            render_block(body, out);
        } catch (Thrown& t) {
            out += t.text;
            if (t.type != "return") {
                t.text = std::move(out);
                throw;
            }
        }
        return out;
    }

    // ---------------------------------------------------------- statements

    Flow render_block(const Node& block, std::string& out) {
        NestGuard guard(*this);
        for (const auto& kid : block.kids) {
            Flow f = render(*kid, out);
            if (f != Flow::Normal) return f;
        }
        return Flow::Normal;
    }

    Flow render(const Node& n, std::string& out) {
        // Recorded before the statement runs, because raise() takes the line of an error from
        // here.
        line_ = n.line;
        switch (n.kind) {
            case K::Text: out += n.text; return Flow::Normal;
            case K::Get: {
                const Node& e = *n.kids[0];
                // A plain variable is the commonest output, so its text is appended straight from
                // where it is stored, without copying the value first.
                if (e.kind == K::Ident) {
                    Value tmp;
                    resolve(e, tmp)->append_to(out);
                } else {
                    eval(e).append_to(out);
                }
                return Flow::Normal;
            }
            case K::Call: eval(*n.kids[0]); return Flow::Normal;
            case K::Set:
                // The pairs are assigned from left to right, so a later one can read what an
                // earlier one set. A nonzero flag marks the form that leaves true values alone.
                for (const auto& a : n.kids) assign(*a->kids[0], eval(*a->kids[1]), n.flag != 0);
                return Flow::Normal;
            case K::If: {
                // The children are condition and block in turn, with the ELSE block last when flag
                // is 1: five children with flag 1 make (5 - 1) / 2 = 2 pairs plus the ELSE.
                std::size_t i = 0, pairs = (n.kids.size() - n.flag) / 2;
                for (; i < pairs; ++i) {
                    if (eval(*n.kids[2 * i]).truthy()) return render_block(*n.kids[2 * i + 1], out);
                }
                if (n.flag) return render_block(*n.kids.back(), out);
                return Flow::Normal;
            }
            case K::Foreach: return foreach(n, out);
            case K::While: {
                int failsafe = kWhileMax;
                // The counter drops before each test, so starting from 1000 the body can run 999
                // times; the next check reaches 0 and raises without evaluating the condition.
                // NEXT needs no code, as it merely ended the body early.
                while (--failsafe && eval(*n.kids[0]).truthy()) {
                    if (render_block(*n.kids[1], out) == Flow::Last) return Flow::Normal;
                }
                if (!failsafe) raise("undef", Value("WHILE loop terminated (> 1000 iterations)\n"));
                return Flow::Normal;
            }
            case K::Next: return Flow::Next;
            case K::Last: return Flow::Last;
            case K::Return: raise("return", Value(""));
            case K::Stop: raise("stop", Value(""));
            // Empties the buffer of the innermost construct that collects output; within a TRY,
            // for instance, text written before the TRY stays.
            case K::Clear: out.clear(); return Flow::Normal;
            case K::Switch: return render_switch(n, out);
            case K::Include:
            case K::Process: out += include(n, n.kind == K::Include); return Flow::Normal;
            case K::Insert: out += insert(n); return Flow::Normal;
            case K::Wrapper: return wrapper(n, out);
            case K::Filter: return filter(n, out);
            case K::Use: use(n); return Flow::Normal;
            case K::Macro: macro(n); return Flow::Normal;
            case K::Capture: {
                std::string buf;
                Flow f = render_block(*n.kids[1], buf);
                // NEXT or LAST inside the captured block leaves before the assignment, so the
                // variable keeps its former value.
                if (f != Flow::Normal) return f;
                assign(*n.kids[0], Value(std::move(buf)), false);
                return Flow::Normal;
            }
            case K::Try: return render_try(n, out);
            case K::Throw: throw_directive(n);
            // Going through run_body makes a RETURN inside end this block alone, with its text
            // kept.
            case K::AnonBlock: out += run_body(*n.kids[0]); return Flow::Normal;
            case K::Block: return render_block(n, out);
            default: eval(n); return Flow::Normal;
        }
    }

    // Brings the data into one list: a hash becomes {key, value} items, a single true value
    // becomes a list of one, and a false value runs the body not at all. With a loop variable the
    // items are set in the current layer; without one a new layer takes the keys of each hash item
    // as variables.
    Flow foreach(const Node& n, std::string& out) {
        Value data = eval(*n.kids[0]);
        List items;
        if (!data.truthy()) {
        } else if (data.is_hash()) {
            for (const auto& [k, v] : *data.as_hash()) items.push_back(Value::hash({{"key", Value(k)}, {"value", v}}));
        } else if (data.is_list()) {
            // Copied, so a body that changes the list it walks neither alters the number of rounds
            // nor invalidates the items.
            items = *data.as_list();
        } else {
            items.push_back(data);
        }
        if (items.empty()) return Flow::Normal;
        // Shared ownership, because the template may store `loop` in another variable that
        // outlives this statement.
        auto loop = std::make_shared<Loop>(std::move(items));
        const Node& body = *n.kids[1];
        auto iterate = [&](bool import) {
            for (std::size_t i = 0; i < loop->size(); ++i) {
                loop->at(i);
                const Value& item = loop->item(i);
                if (!import) {
                    stash_->set(n.text, item);
                } else if (item.is_hash()) {
                    for (const auto& [k, v] : *item.as_hash()) stash_->set(k, v);
                }
                if (render_block(body, out) == Flow::Last) break;
            }
        };
        if (n.text.empty()) {
            LayerGuard layer(*this);
            stash_->set("loop", Value(ObjectPtr(loop)));
            iterate(true);
            return Flow::Normal;
        }
        // This form adds no layer, so the outer `loop` has to be saved by value and put back; with
        // nested loops the outer one then goes on with its own object.
        const Value* prev = stash_->find("loop");
        Value old = prev && prev->defined() ? *prev : Value("");
        struct Restore {
            Runtime& rt;
            Value old;
            // Done in a destructor so that the outer loop variable also returns when the body
            // throws. If there was none, `loop` is left as an empty text.
            ~Restore() { rt.stash_->set("loop", std::move(old)); }
        } restore{*this, std::move(old)};
        stash_->set("loop", Value(ObjectPtr(loop)));
        iterate(false);
        return Flow::Normal;
    }

    // Compares texts, so a number matches a string that reads the same. The cases are tried in
    // order, the first hit runs without falling through, and a default case ends the search where
    // it stands: cases listed after it are not tested.
    Flow render_switch(const Node& n, std::string& out) {
        std::string v = eval(*n.kids[0]).text();
        for (std::size_t i = 1; i < n.kids.size(); ++i) {
            const Node& c = *n.kids[i];
            if (c.flag) return render_block(*c.kids[0], out);
            Value m = eval(*c.kids[0]);
            bool hit = false;
            // A list as the case value matches when any of its elements does.
            if (m.is_list()) {
                for (const auto& e : *m.as_list()) hit = hit || e.text() == v;
            } else {
                hit = m.text() == v;
            }
            if (hit) return render_block(*c.kids[1], out);
        }
        return Flow::Normal;
    }

    // Renders into a buffer of its own, then looks for a handler, runs the FINAL block, and either
    // hands the text to `out` or throws the unhandled error on. What the block wrote before
    // failing stays in the buffer, ahead of the handler's output.
    Flow render_try(const Node& n, std::string& out) {
        std::string buf;
        Flow flow = Flow::Normal;
        std::optional<Thrown> error;
        try {
            flow = render_block(*n.kids[0], buf);
        } catch (Thrown& t) {
            buf += t.text;
            t.text.clear();
            // RETURN and STOP are not errors: they pass on with the text made so far, and neither
            // a CATCH nor the FINAL block runs.
            if (t.type == "return" || t.type == "stop") {
                t.text = std::move(buf);
                throw;
            }
            error = std::move(t);
        }
        if (flow != Flow::Normal) return flow;
        const Node* final_block = nullptr;
        if (!n.kids.empty() && n.kids.back()->kind == K::Final) final_block = n.kids.back()->kids[0].get();
        if (error) {
            auto obj = Value(ObjectPtr(std::make_shared<ErrorObject>(error->type, error->info, buf)));
            stash_->set("error", obj);
            stash_->set("e", obj);
            const Node* handler = nullptr;
            const Node* fallback = nullptr;
            std::string type = error->type;
            // Shortens the type at its last dot until a CATCH matches. For "db.conn.lost" it tries
            // "db.conn.lost", "db.conn" and "db", so a more specific handler wins wherever it
            // stands among the clauses. The default CATCH is used once all of these fail.
            for (;;) {
                for (std::size_t i = 1; i < n.kids.size(); ++i) {
                    const Node& c = *n.kids[i];
                    if (c.kind != K::Catch) continue;
                    if (c.text.empty()) {
                        // an empty default CATCH handles nothing, as in the language
                        if (!fallback && !c.kids[0]->kids.empty()) fallback = c.kids[0].get();
                    } else if (!handler && c.text == type) {
                        handler = c.kids[0].get();
                    }
                }
                if (handler) break;
                auto dot = type.rfind('.');
                if (dot == std::string::npos) break;
                type.resize(dot);
            }
            if (!handler) handler = fallback;
            if (handler) {
                Flow f = render_block(*handler, buf);
                if (f != Flow::Normal) return f;
                // Marks the error as handled; otherwise it is thrown again after the FINAL block.
                error.reset();
            }
        }
        if (final_block) {
            Flow f = render_block(*final_block, buf);
            if (f != Flow::Normal) return f;
        }
        if (error) {
            // The text, including that of the FINAL block, goes along with the error, so an outer
            // TRY can show it or keep it.
            error->text = std::move(buf);
            throw std::move(*error);
        }
        out += buf;
        return Flow::Normal;
    }

    [[noreturn]] void throw_directive(const Node& n) {
        std::string type = name_of(*n.kids[0]->kids[0]);
        const Node& args = *n.kids[1];
        List positional;
        Hash named;
        for (const auto& a : args.kids) {
            if (a->kind == K::Pair)
                named[eval(*a->kids[0]).text()] = eval(*a->kids[1]);
            else
                positional.push_back(eval(*a));
        }
        if (positional.empty() && named.empty()) raise("undef", Value(type));  // as the language does
        // One positional argument becomes the info itself, keeping its kind, rather than being
        // wrapped in a hash.
        if (positional.size() == 1 && named.empty()) raise(type, positional[0]);
        // Several arguments are reachable in three ways: 'a', 'b' and x=1 give info.x as 1,
        // info.args as the list of both, and info.0 and info.1 as the single ones.
        Hash info = named;
        info["args"] = Value::list(positional);
        for (std::size_t i = 0; i < positional.size(); ++i) info[std::to_string(i)] = positional[i];
        raise(type, Value::hash(std::move(info)));
    }

    // A literal stands for its own text and is not looked up as a variable; any other node is
    // evaluated.
    std::string name_of(const Node& name) {
        if (name.kind == K::Literal) return name.lit.text();
        return eval(name).text();
    }

    // Takes the name and value pairs and passes over positional arguments without evaluating them.
    Hash named_args(const Node& args) {
        Hash params;
        for (const auto& a : args.kids)
            if (a->kind == K::Pair) params[eval(*a->kids[0]).text()] = eval(*a->kids[1]);
        return params;
    }

    std::string include(const Node& n, bool localize) {
        const Node& names = *n.kids[0];
        Hash params = named_args(*n.kids[1]);
        return include_names(names, std::move(params), localize);
    }

    // Names are resolved to components before any parameter is set or any component runs. A
    // missing one therefore fails before the others have an effect, and a block that the first
    // name would publish cannot be found for the second name of the same directive.
    std::string include_names(const Node& names, Hash params, bool localize) {
        std::vector<Component> comps;
        for (const auto& nm : names.kids) comps.push_back(component(name_of(*nm)));
        std::string out;
        if (localize) {
            // One layer serves all the names, so with INCLUDE a + b the second sees variables the
            // first has set; all of them vanish afterwards.
            LayerGuard layer(*this);
            for (auto& [k, v] : params) stash_->set(k, std::move(v));
            for (const auto& c : comps) out += process(c, true);
        } else {
            for (auto& [k, v] : params) stash_->set(k, std::move(v));
            for (const auto& c : comps) out += process(c, false);
        }
        return out;
    }

    // Adds the raw text of the files without parsing it. Blocks are not considered, and the text
    // comes from the provider each time rather than from the tree cache.
    std::string insert(const Node& n) {
        std::string out;
        for (const auto& nm : n.kids[0]->kids) {
            std::string name = name_of(*nm);
            out += guarded([&] {
                auto loc = eng_.provider->locate(name);
                if (!loc) throw Exception("file", name + ": not found");
                return eng_.provider->load(*loc);
            });
        }
        return out;
    }

    Flow wrapper(const Node& n, std::string& out) {
        std::string content;
        // The content is rendered first, in the caller's layer, so variables it sets are visible
        // to the wrappers around it.
        Flow f = render_block(*n.kids[2], content);
        if (f != Flow::Normal) return f;
        const Node& names = *n.kids[0];
        // Works from the last name to the first: with a + b, the content goes through b and the
        // result through a, which ends up outermost.
        for (auto it = names.kids.rbegin(); it != names.kids.rend(); ++it) {
            Hash params = named_args(*n.kids[1]);
            // Set after the named arguments, so an argument called "content" cannot replace the
            // wrapped text.
            params["content"] = Value(std::move(content));
            Component c = component(name_of(**it));
            LayerGuard layer(*this);
            for (auto& [k, v] : params) stash_->set(k, std::move(v));
            content = process(c, true);
        }
        out += content;
        return Flow::Normal;
    }

    // An expression may give a callable, which is used as the filter directly; the directive's
    // arguments and alias play no part then. The lambda holds the callable itself, so it stays
    // valid even if the variable is overwritten while the body renders.
    Filter find_filter(const Node& nameNode, const List& args, const std::string& alias) {
        if (nameNode.kind != K::Literal && nameNode.kind != K::Quoted) {
            Value v = eval(nameNode);
            if (v.is_code()) {
                CallablePtr code = v.as_code();
                return [code](const std::string& text) { return (*code)({Value(text)}).text(); };
            }
            return find_filter_named(v.text(), args, alias);
        }
        return find_filter_named(name_of(nameNode), args, alias);
    }

    Filter find_filter_named(const std::string& name, const List& args, const std::string& alias) {
        // Cache entries are keyed by name alone, so they answer just for uses without arguments.
        // An alias recorded earlier is found here before the engine's own filters.
        if (args.empty()) {
            auto it = filter_cache_.find(name);
            if (it != filter_cache_.end()) return it->second;
        }
        auto it = eng_.filters.find(name);
        if (it == eng_.filters.end()) raise("undef", Value(name + ": filter not found"));
        Filter f;
        if (auto plain = std::get_if<Filter>(&it->second))
            f = *plain;
        else
            f = guarded([&] { return std::get<FilterFactory>(it->second)(args); });
        // A filter made with arguments is stored only under an alias; stored under its own name,
        // it would wrongly answer a later use without arguments.
        if (!alias.empty())
            filter_cache_[alias] = f;
        else if (args.empty())
            filter_cache_[name] = f;
        return f;
    }

    Flow filter(const Node& n, std::string& out) {
        List args = eval_args(*n.kids[1]);
        // Looked up before the body runs, so an unknown filter raises before the block has any
        // effect.
        Filter f = find_filter(*n.kids[0]->kids[0], args, n.text);
        std::string buf;
        Flow flow = render_block(*n.kids[2], buf);
        if (flow != Flow::Normal) return flow;
        out += guarded([&] { return f(buf); });
        return Flow::Normal;
    }

    void use(const Node& n) {
        std::string name = name_of(*n.kids[0]->kids[0]);
        List args = eval_args(*n.kids[1]);
        auto it = eng_.plugins.find(name);
        if (it == eng_.plugins.end()) raise("plugin", Value(name + ": plugin not found"));
        // A copy, because the plug-in receives the engine and might redefine its own name there,
        // which would replace the factory while it is running.
        PluginFactory factory = it->second;
        Value plugin = guarded([&] { return factory(eng_.self, args); });
        std::string var = n.text.empty() ? name : n.text;
        // For a private name the plug-in is still created, but no variable is set.
        if (!is_private(var)) stash_->set(var, std::move(plugin));
    }

    void macro(const Node& n) {
        // A weak pointer, so that a macro stored as a variable does not keep alive_ going; once
        // the runtime is gone, lock() fails and the call throws.
        std::weak_ptr<Runtime*> alive = alive_;
        const Node* body = n.kids[0].get();
        std::vector<std::string> params;
        for (const auto& p : n.kids[1]->kids) params.push_back(p->lit.text());
        bool has_params = n.flag != 0;
        // the tree stays alive while the runtime does: every template it ran is held
        Value fn = Value::callable([alive, body, params, has_params](const List& args) -> Value {
            auto p = alive.lock();
            if (!p || !*p) throw Exception("undef", "macro called outside its template");
            return (*p)->call_macro(*body, params, has_params, args);
        });
        stash_->set(n.text, std::move(fn));
    }

public:
    // Declared names take arguments by position, and a hash right after them adds further
    // variables: for m(a, b), the call m(1, 2, c=3) sets a=1, b=2 and c=3. The new layer sits on
    // top of the one current at the call, so the body sees the variables of the place where it is
    // called.
    Value call_macro(const Node& body, const std::vector<std::string>& params, bool has_params, const List& args) {
        if (depth_ >= eng_.opts.max_depth) raise("file", Value("maximum include depth exceeded in a macro"));
        Hash vars;
        std::size_t next = 0;
        if (has_params) {
            // A missing argument still stores an undefined value, so the parameter reads as empty
            // instead of showing an outer variable of the same name.
            for (const auto& p : params) vars[p] = next < args.size() ? args[next] : Value(), ++next;
        }
        // Without declared names `next` is still 0, so a hash as the first argument supplies the
        // variables.
        if (next < args.size() && args[next].is_hash()) {
            for (const auto& [k, v] : *args[next].as_hash()) vars[k] = v;
        }
        ++depth_;
        // Lowers depth_ again however the body ends, so a caught error in a macro does not use up
        // depth for good.
        struct Down {
            int& d;
            ~Down() { --d; }
        } down{depth_};
        LayerGuard layer(*this);
        for (auto& [k, v] : vars) stash_->set(k, std::move(v));
        std::string out;
        render_block(body, out);
        return Value(std::move(out));
    }

private:
    // ---------------------------------------------------------- assignment

    void assign(const Node& lv, Value value, bool dflt) {
        if (lv.kind == K::Literal) {
            set_root(lv.lit.text(), std::move(value), dflt);
            return;
        }
        std::size_t n = lv.kids.size();
        if (n == 1 && !lv.kids[0]->flag) {
            std::string tmp;
            set_root(segment_name(*lv.kids[0], tmp), std::move(value), dflt);
            return;
        }
        Value root;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const Node& seg = *lv.kids[i];
            std::string tmp;
            const std::string& item = segment_name(seg, tmp);
            List args = seg.flag ? eval_args(*seg.kids[1]) : List{};
            if (i == 0) {
                if (is_private(item)) return;
                const Value* v = stash_->find(item);
                if (v && v->defined()) {
                    root = v->is_code() ? call(*v, args) : *v;
                } else {
                    root = Value::hash();
                    stash_->set(item, root);
                }
            } else {
                Value tmp_value;
                // Copied out before `root` is replaced, because the pointer may lead into the hash
                // or list that `root` is keeping alive.
                Value next_root = *dotop(root, item, args, true, tmp_value);
                root = std::move(next_root);
            }
            if (!root.defined()) return;
        }
        std::string tmp;
        const std::string& item = segment_name(*lv.kids[n - 1], tmp);
        if (is_private(item)) return;
        if (auto h = root.as_hash()) {
            auto it = h->find(item);
            // The default form goes by truth and not by existence, so a stored 0 or empty text is
            // overwritten as well.
            if (dflt && it != h->end() && it->second.truthy()) return;
            (*h)[item] = std::move(value);
        } else if (auto l = root.as_list(); l && is_index(item)) {
            std::int64_t i = detail::parse_number(item).i;
            // Negative indexes count from the end: in a list of three, -1 becomes 2, while -4
            // becomes -1 and raises.
            if (i < 0) i += static_cast<std::int64_t>(l->size());
            if (i < 0) raise("undef", Value("Modification of non-creatable array value attempted"));
            // Checked before the resize, so one assignment with a huge index cannot ask for an
            // enormous list.
            if (static_cast<std::size_t>(i) >= detail::kMaxBuilt) raise("undef", Value("list index too large"));
            // Grows the list up to the index; writing element 5 of a two-element list makes six,
            // with undefined values in between.
            if (static_cast<std::size_t>(i) >= l->size()) l->resize(static_cast<std::size_t>(i) + 1);
            if (dflt && (*l)[i].truthy()) return;
            (*l)[i] = std::move(value);
        }
        // anything else (a text, a number, an object) takes no members: nothing happens
    }

    void set_root(const std::string& name, Value value, bool dflt) {
        if (is_private(name)) return;
        if (dflt) {
            const Value* cur = stash_->find(name);
            if (cur && cur->truthy()) return;
        }
        stash_->set(name, std::move(value));
    }

    // ---------------------------------------------------------- expressions

    // The name of a segment: the literal itself, or the text of the expression
    // kept in `tmp`.
    const std::string& segment_name(const Node& seg, std::string& tmp) {
        const Node& name = *seg.kids[0];
        if (name.kind == K::Literal) {
            if (auto s = name.lit.text_ptr()) return *s;
        }
        tmp = eval(name).text();
        return tmp;
    }

    // Positional arguments keep their order and all named ones are gathered in a single hash at
    // the end: (x=1, 2, y=3) becomes a list of 2 and {x: 1, y: 3}.
    List eval_args(const Node& args) {
        List out;
        Hash named;
        bool any_named = false;
        for (const auto& a : args.kids) {
            if (a->kind == K::Pair) {
                named[eval(*a->kids[0]).text()] = eval(*a->kids[1]);
                any_named = true;
            } else {
                out.push_back(eval(*a));
            }
        }
        if (any_named) out.push_back(Value::hash(std::move(named)));
        return out;
    }

    Value call(const Value& code, const List& args) {
        return guarded([&] { return (*code.as_code())(args); });
    }

    static const Value& empty_text() {
        // Static, so resolve can return a pointer to it that stays valid after the call.
        static const Value empty{""};
        return empty;
    }

    Value get(const Node& ident) {
        Value tmp;
        const Value* v = resolve(ident, tmp);
        // Either way the caller gets its own Value, which no longer depends on `tmp` or on the
        // variable staying as it is.
        if (v == &tmp) return tmp;
        return *v;
    }

    // The value of an identifier: a pointer into the variables when it is stored
    // there, else into `tmp`; undefined values give "".
    const Value* resolve(const Node& ident, Value& tmp) {
        const Value* cur = nullptr;
        bool first = true;
        for (const auto& segp : ident.kids) {
            const Node& seg = *segp;
            std::string name_tmp;
            const std::string& item = segment_name(seg, name_tmp);
            List args = seg.flag ? eval_args(*seg.kids[1]) : List{};
            if (first) {
                first = false;
                if (is_private(item)) return &empty_text();
                // Built on demand from the innermost running template or block; while one is
                // running, it takes precedence over a variable of that name.
                if (item == "component" && !components_.empty()) {
                    tmp = Value::hash({{"name", Value(components_.back())}});
                    cur = &tmp;
                    continue;
                }
                const Value* v = stash_->find(item);
                if (v && v->defined()) {
                    if (v->is_code()) {
                        tmp = call(*v, args);
                        cur = &tmp;
                    } else {
                        cur = v;
                    }
                } else if (item == "import") {
                    for (const auto& a : args)
                        if (a.is_hash())
                            for (const auto& [k, val] : *a.as_hash()) stash_->set(k, val);
                    return &empty_text();
                } else {
                    return &empty_text();
                }
            } else {
                cur = dotop(*cur, item, args, false, tmp);
            }
            if (!cur->defined()) return &empty_text();
        }
        return cur;
    }

    // `found` is separate from the result because an existing method may itself return an
    // undefined value.
    Value vmethod(const detail::VMethodTable& table, std::string_view item, const Value& self, const List& args,
                  bool& found) {
        auto it = table.find(item);
        if (it == table.end()) {
            found = false;
            return Value();
        }
        found = true;
        const VMethod& fn = it->second;
        return guarded([&] { return fn(self, args); });
    }

    // `root.item(args)`: a pointer to the stored value, or to `tmp` holding a
    // computed one (root may live in tmp; it is read before tmp is replaced).
    const Value* dotop(const Value& root, const std::string& item, const List& args, bool lvalue, Value& tmp) {
        static const Value undef;
        auto computed = [&tmp](Value v) {
            tmp = std::move(v);
            return &tmp;
        };
        if (is_private(item)) return &undef;
        bool found = false;
        switch (root.type()) {
            case Value::Type::Undef: return &undef;
            case Value::Type::Hash: {
                const auto& h = root.as_hash();
                auto it = h->find(item);
                // Stored members come before methods, so a hash with a defined key "size" gives
                // that entry. An undefined entry counts as missing.
                if (it != h->end() && it->second.defined()) {
                    if (it->second.is_code()) return computed(call(it->second, args));
                    return &it->second;
                }
                if (lvalue) {
                    Value fresh = Value::hash();
                    (*h)[item] = fresh;
                    return computed(std::move(fresh));
                }
                Value r = vmethod(eng_.hash_ops, item, root, args, found);
                if (found) return computed(std::move(r));
                r = vmethod(eng_.list_ops, item, Value::list({root}), args, found);
                return found ? computed(std::move(r)) : &undef;
            }
            case Value::Type::List: {
                Value r = vmethod(eng_.list_ops, item, root, args, found);
                if (found) return computed(std::move(r));
                if (is_index(item)) {
                    const auto& l = root.as_list();
                    std::int64_t i = detail::parse_number(item).i;
                    if (i < 0) i += static_cast<std::int64_t>(l->size());
                    // Out of range in either direction reads as undefined; unlike an assignment, a
                    // read neither grows the list nor raises.
                    if (i < 0 || static_cast<std::size_t>(i) >= l->size()) return &undef;
                    const Value& v = (*l)[static_cast<std::size_t>(i)];
                    return v.is_code() ? computed(call(v, args)) : &v;
                }
                return &undef;
            }
            case Value::Type::Object: {
                const auto& obj = root.as_object();
                auto r = guarded([&] { return obj->call(item, args); });
                return r ? computed(std::move(*r)) : &undef;
            }
            default: {
                // Plain values hold no members, so assign receives undefined here and stops
                // without an effect.
                if (lvalue) return &undef;
                Value r = vmethod(eng_.scalar_ops, item, root, args, found);
                if (found) return computed(std::move(r));
                // A single value behaves as a list of one for list methods that scalar_ops does
                // not have.
                r = vmethod(eng_.list_ops, item, Value::list({root}), args, found);
                return found ? computed(std::move(r)) : &undef;
            }
        }
    }

    // Evaluates an expression node to a value of its own. Statements come here from render's
    // default case too, where the result is dropped.
    Value eval(const Node& n) {
        switch (n.kind) {
            case K::Literal: return n.lit;
            case K::Quoted: {
                std::string s;
                for (const auto& p : n.kids) eval(*p).append_to(s);
                return Value(std::move(s));
            }
            case K::Ident: return get(n);
            case K::ListLit: {
                List l;
                l.reserve(n.kids.size());
                for (const auto& k : n.kids) l.push_back(eval(*k));
                return Value::list(std::move(l));
            }
            case K::Range: {
                std::int64_t from = eval(*n.kids[0]).to_int(), to = eval(*n.kids[1]).to_int();
                List l;
                // Both ends are included, so 1..3 gives three elements; a range that runs
                // downwards, such as 3..1, gives an empty list.
                if (to >= from) {
                    // Checked before building, since two small numbers in a template can describe
                    // a list too large for memory.
                    if (static_cast<std::uint64_t>(to - from) >= detail::kMaxBuilt / 16)
                        raise("undef", Value("range too large"));
                    for (std::int64_t i = from; i <= to; ++i) l.emplace_back(i);
                }
                return Value::list(std::move(l));
            }
            case K::HashLit: {
                Hash h;
                for (const auto& p : n.kids) h[eval(*p->kids[0]).text()] = eval(*p->kids[1]);
                return Value::hash(std::move(h));
            }
            case K::Binop: return binop(static_cast<Op>(n.flag), eval(*n.kids[0]), eval(*n.kids[1]));
            case K::Not: return Value::truth(!eval(*n.kids[0]).truthy());
            case K::And: {
                Value l = eval(*n.kids[0]);
                // AND and OR return one of their operands rather than a truth value, and evaluate
                // the right one only when it decides the result; that is what makes a || 'none'
                // usable as a default.
                return l.truthy() ? eval(*n.kids[1]) : l;
            }
            case K::Or: {
                Value l = eval(*n.kids[0]);
                return l.truthy() ? l : eval(*n.kids[1]);
            }
            case K::Ternary: return eval(*n.kids[0]).truthy() ? eval(*n.kids[1]) : eval(*n.kids[2]);
            case K::Assign: {
                Value v = eval(*n.kids[1]);
                // The value is also the result of the expression, so an assignment can be nested
                // in another one or in a condition.
                assign(*n.kids[0], v, false);
                return v;
            }
            default: raise("undef", Value("bad expression"));
        }
    }

    Value binop(Op op, const Value& a, const Value& b) {
        using detail::Num;
        switch (op) {
            case Op::Cat: {
                std::string s = a.text();
                b.append_to(s);
                return Value(std::move(s));
            }
            // Equality compares texts even for numbers: '1.0' and '1' differ here, although the
            // ordering operators below treat them as equal numbers.
            case Op::Eq: return Value::truth(a.text() == b.text());
            case Op::Ne: return Value::truth(a.text() != b.text());
            default: break;
        }
        Num x = detail::numeric(a), y = detail::numeric(b);
        switch (op) {
            case Op::Lt: return Value::truth(x.real() < y.real());
            case Op::Gt: return Value::truth(x.real() > y.real());
            case Op::Le: return Value::truth(x.real() <= y.real());
            case Op::Ge: return Value::truth(x.real() >= y.real());
            case Op::Add:
            case Op::Sub:
            case Op::Mul: {
                // Integers stay exact as long as the result fits in 64 bits; on overflow the same
                // operation is done again in floating point, which gives an approximate value
                // instead of wrapping around.
                if (x.is_int && y.is_int) {
                    std::int64_t r;
                    bool over = op == Op::Add   ? __builtin_add_overflow(x.i, y.i, &r)
                                : op == Op::Sub ? __builtin_sub_overflow(x.i, y.i, &r)
                                                : __builtin_mul_overflow(x.i, y.i, &r);
                    if (!over) return Value(r);
                }
                double r = op == Op::Add ? x.real() + y.real() : op == Op::Sub ? x.real() - y.real() : x.real() * y.real();
                return Value(r);
            }
            case Op::Div:
            case Op::IntDiv: {
                if (y.real() == 0) raise("undef", Value("Illegal division by zero"));
                // Integers that divide evenly stay integers: 6 / 3 gives 2, while 7 / 2 goes on to
                // 3.5. The smallest integer divided by -1 does not fit in 64 bits and can trap the
                // processor, so it is left to the floating-point path.
                if (x.is_int && y.is_int && y.i != 0 && !(x.i == INT64_MIN && y.i == -1) && x.i % y.i == 0)
                    return Value(x.i / y.i);
                double r = x.real() / y.real();
                if (op == Op::IntDiv) {
                    // Rounds towards zero, so 7 gives 3 and -7 gives -3 when divided by 2.
                    double t = std::trunc(r);
                    // The limit lies just below 2 to the 63rd, about 9.22e18, beyond which the
                    // cast would be undefined; larger results and NaN stay floating point.
                    if (std::fabs(t) < 9.2e18) return Value(static_cast<std::int64_t>(t));
                    return Value(t);
                }
                return Value(r);
            }
            case Op::Mod: {
                std::int64_t l = x.is_int ? x.i : detail::clamp_to_int(x.d);
                std::int64_t r = y.is_int ? y.i : detail::clamp_to_int(y.d);
                if (r == 0) raise("undef", Value("Illegal modulus zero"));
                // The answer is 0 for any integer, and the remainder of the smallest integer by -1
                // would overflow in C++.
                if (r == -1) return Value(0);
                std::int64_t m = l % r;
                // Gives the result the sign of the right operand, where C++ follows the left: -7 %
                // 3 is first -1 and becomes 2, and 7 % -3 is first 1 and becomes -2.
                if (m != 0 && ((m < 0) != (r < 0))) m += r;
                return Value(m);
            }
            default: return Value();
        }
    }
};

Error to_error(const Thrown& t) {
    return Error{t.type, t.info.text(), t.where, t.line};
}

}  // namespace

// ------------------------------------------------------------------ public

Engine::Engine(Options options) : impl_(std::make_unique<Impl>(*this, std::move(options))) {}
Engine::~Engine() = default;

DocumentPtr Engine::fetch(const std::string& name) { return impl_->fetch(name); }

namespace {
Result run_document(Engine::Impl& impl, DocumentPtr doc, const Hash& vars, std::string& out) {
    // Declared outside the try block so the handlers can still ask it for the place of the error.
    Runtime rt(impl, vars);
    try {
        // run() returns its text only on success, so after an error `out` holds just what the
        // caller had put there.
        out += rt.run(std::move(doc));
        return Result{};
    } catch (const Thrown& t) {
        return Result{to_error(t)};
    } catch (const Exception& e) {
        return Result{Error{e.type(), e.info(), rt.where(), rt.line()}};
    } catch (const std::exception& e) {
        return Result{Error{"undef", e.what(), rt.where(), rt.line()}};
    }
}
}  // namespace

Result Engine::process(const std::string& name, const Hash& vars, std::string& out) {
    DocumentPtr doc;
    try {
        doc = impl_->fetch(name);
    } catch (const Exception& e) {
        return Result{Error{e.type(), e.info(), name, 0}};
    } catch (const std::exception& e) {
        return Result{Error{"file", e.what(), name, 0}};
    }
    return run_document(*impl_, std::move(doc), vars, out);
}

// The text is parsed on every call and does not enter the caches; "input text" stands in as its
// name in messages and in template.name.
Result Engine::process_text(std::string_view text, const Hash& vars, std::string& out) {
    DocumentPtr doc;
    try {
        doc = parse(text, "input text");
    } catch (const Exception& e) {
        return Result{Error{e.type(), e.info(), "input text", 0}};
    }
    return run_document(*impl_, std::move(doc), vars, out);
}

void Engine::define_plugin(const std::string& name, PluginFactory factory) {
    impl_->plugins[name] = std::move(factory);
}

// Plain filters and factories share one table, so defining either kind replaces whatever had that
// name. A rendering already under way may keep using the filter it has cached.
void Engine::define_filter(const std::string& name, Filter filter) { impl_->filters[name] = std::move(filter); }

void Engine::define_filter_factory(const std::string& name, FilterFactory factory) {
    impl_->filters[name] = std::move(factory);
}

// Each table has fixed type names, "item" and "array" being second names for "scalar" and "list";
// any other type throws std::invalid_argument to the host.
void Engine::define_vmethod(std::string_view type, const std::string& name, VMethod fn) {
    if (type == "scalar" || type == "item")
        impl_->scalar_ops[name] = std::move(fn);
    else if (type == "list" || type == "array")
        impl_->list_ops[name] = std::move(fn);
    else if (type == "hash")
        impl_->hash_ops[name] = std::move(fn);
    else
        throw std::invalid_argument("unknown virtual method type: " + std::string(type));
}

}  // namespace tt2
