// Behaviour of the engine that the differential corpus cannot show: what the
// caller sees of its variables, the compiled form and its cache, recursion,
// error locations, providers and run-time registries.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tt2/Engine.hpp"
#include "tt2/detail/Ast.hpp"

namespace {

namespace fs = std::filesystem;
using tt2::Hash;
using tt2::List;
using tt2::Value;

class TempTemplates {
public:
    // The process id keeps test processes running side by side apart, and the counter does the
    // same for several instances within one process.
    TempTemplates() : dir_(fs::temp_directory_path() / ("tt2test." + std::to_string(::getpid()) + "." +
                                                         std::to_string(counter_++))) {
        fs::create_directories(dir_);
    }
    ~TempTemplates() { fs::remove_all(dir_); }
    void write(const std::string& name, const std::string& text) const {
        // Names may hold directories, such as "sub/a.tt", so the parents are made first.
        fs::create_directories((dir_ / name).parent_path());
        std::ofstream(dir_ / name) << text;
    }
    std::string dir() const { return dir_.string(); }
    tt2::Options options() const {
        tt2::Options o;
        o.include_path = {dir()};
        return o;
    }

private:
    static inline int counter_ = 0;
    fs::path dir_;
};

// Folds success and failure into one string, so that a test can compare either outcome directly.
// The "ERROR: " prefix keeps a failure from passing for output.
std::string render(tt2::Engine& e, const std::string& text, const Hash& vars = {}) {
    std::string out;
    tt2::Result r = e.process_text(text, vars, out);
    return r ? out : "ERROR: " + r.error->message();
}

TEST(Engine, IncludeSharesContainersButNotTopLevelNames) {
    TempTemplates t;
    t.write("inner.tt", "[% h.k = 'inner'; l.push(2); top = 'inner'; fresh = 1 %]");
    tt2::Engine e(t.options());
    Hash vars{{"h", Value::hash({{"k", Value("outer")}})}, {"l", Value::list({Value(1)})}, {"top", Value("outer")}};
    // INCLUDE gives the inner template its own top-level names, so `top` stays "outer" and `fresh`
    // prints as nothing after the last space. The hash and the list are shared: h.k changes and
    // the list grows from one item to two.
    EXPECT_EQ(render(e, "[% INCLUDE inner.tt %][% top %] [% h.k %] [% l.size %] [% fresh %]", vars), "outer inner 2 ");
    // PROCESS runs in the names of the template that calls it, so its assignments to `top` and
    // `fresh` stay visible afterwards.
    EXPECT_EQ(render(e, "[% PROCESS inner.tt %][% top %] [% fresh %]", vars), "inner 1");
    // the caller's own variables: the shared containers changed, the names did not
    EXPECT_EQ(vars["top"].text(), "outer");
    EXPECT_EQ((*vars["h"].as_hash())["k"].text(), "inner");
    // One item at the start, one pushed by the INCLUDE render and one by the PROCESS render.
    EXPECT_EQ(vars["l"].as_list()->size(), 3u);
    EXPECT_EQ(vars.count("fresh"), 0u);
}

TEST(Engine, OutputIsLeftAloneWhenRenderingFails) {
    tt2::Engine e;
    std::string out = "kept";
    // The text "partial " is produced before the throw, so the engine may hand over output just
    // when the whole render has succeeded.
    tt2::Result r = e.process_text("partial [% THROW oops 'no' %]", {}, out);
    ASSERT_FALSE(r);
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(r.error->type, "oops");
    EXPECT_EQ(r.error->info, "no");
}

TEST(Engine, ErrorsNameTheTemplateAndLine) {
    TempTemplates t;
    t.write("inner.tt", "one\ntwo\n[% fn() %]\n");
    t.write("broken.tt", "ok\n[% IF %]\n");
    tt2::Engine e(t.options());
    Hash vars{{"fn", Value::callable([](const List&) -> Value { throw tt2::Exception("db", "gone"); })}};
    std::string out;
    tt2::Result r = e.process_text("a\n[% INCLUDE inner.tt %]", vars, out);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error->template_name, "inner.tt");
    EXPECT_EQ(r.error->line, 3);
    EXPECT_EQ(r.error->message(), "db error - gone at inner.tt line 3");

    // A template that does not parse is reported as a "file" error, with the template's name and
    // the line of the mistake inside the info text.
    r = e.process("broken.tt", {}, out);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error->type, "file");
    EXPECT_NE(r.error->info.find("parse error - broken.tt line 2"), std::string::npos) << r.error->info;

    r = e.process("missing.tt", {}, out);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error->info, "missing.tt: not found");
}

TEST(Engine, RecursionIsRefusedOrBounded) {
    TempTemplates t;
    // Prints n and includes itself with n - 1 until n is 0, so it ends by itself; forever.tt never
    // does.
    t.write("self.tt", "[% n %][% IF n > 0 %][% INCLUDE self.tt n = n - 1 %][% END %]");
    t.write("forever.tt", "x[% INCLUDE forever.tt %]");
    {
        tt2::Engine e(t.options());
        std::string out;
        tt2::Result r = e.process("self.tt", {{"n", Value(2)}}, out);
        // Recursion is off by default, so the first nested INCLUDE of self.tt is refused even
        // though it would have ended.
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error->info, "recursion into 'self.tt'");
    }
    tt2::Options o = t.options();
    o.recursion = true;
    // With recursion allowed, this depth is what stops forever.tt. Starting self.tt at 3 needs
    // four levels, printing 3, 2, 1 and 0, and stays well below it.
    o.max_depth = 50;
    tt2::Engine e(o);
    std::string out;
    EXPECT_TRUE(e.process("self.tt", {{"n", Value(3)}}, out));
    EXPECT_EQ(out, "3210");
    tt2::Result r = e.process("forever.tt", {}, out);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error->info.find("maximum include depth"), std::string::npos);
    // a BLOCK calling itself is bounded the same way
    EXPECT_NE(render(e, "[% BLOCK b %][% INCLUDE b %][% END %][% INCLUDE b %]").find("maximum include depth"),
              std::string::npos);
    // so is a macro
    EXPECT_NE(render(e, "[% MACRO m BLOCK %][% m %][% END %][% m %]").find("maximum include depth"),
              std::string::npos);
}

TEST(Engine, NestedCallsWithDottedNamesParseOnce) {
    // a.b(a.b(...1...)): each level used to be parsed twice, so time
    // doubled per level.
    const auto nested = [](int levels) {
        std::string expr = "1";
        // Wraps the expression from the inside out: two levels give a.b(a.b(1)).
        for (int i = 0; i < levels; ++i) expr = "a.b(" + expr + ")";
        return "[% " + expr + " %]";
    };
    tt2::Engine e;
    Hash a;
    // Returns its first argument unchanged, so the innermost 1 must come out of any number of
    // nested calls.
    a["b"] = Value::callable([](const List& args) { return args.empty() ? Value() : args[0]; });
    const Hash vars{{"a", Value(std::make_shared<Hash>(a))}};
    // Doubling at each of 60 levels would mean about 2^60 parses, so the test finishes only if the
    // work per level stays constant.
    EXPECT_EQ(render(e, nested(60), vars), "1");
    // Depth has its own limit: 200 levels must end in an error instead of using up the stack.
    EXPECT_NE(render(e, nested(200), vars).find("nesting too deep"), std::string::npos);
    // a dotted assignment among the arguments still works
    EXPECT_EQ(render(e, "[% h = {} %][% CALL a.b(h.x = 5) %][% h.x %]", vars), "5");
}

TEST(Engine, CompiledFormRoundTripsAndRefusesDamage) {
    // Mixes a block, a filter, a range loop, an interpolated string, TRY and CATCH, a real and a
    // negative number, so that many node kinds and literal types go through the form. The last
    // byte, \xe9, is not valid UTF-8 and must survive as it is.
    const std::string text =
        "[% BLOCK b %]<[% x | upper %]>[% END %][% FOREACH i IN [1..3] %][% INCLUDE b x = \"i$i\" %][% END %]"
        "[% TRY %][% THROW e 'm' %][% CATCH e %]c[% END %][% 1.5 + 2 %][% -7 %]caf\xe9";
    tt2::DocumentPtr doc = tt2::parse(text, "t");
    const std::string form = tt2::compiled_form(*doc);
    // Writing the loaded tree again and comparing bytes shows that nothing was lost, without a
    // comparison of trees.
    EXPECT_EQ(tt2::compiled_form(*tt2::load_compiled(form)), form);

    // Every cut, a changed format or version, and bytes after the end.
    for (std::size_t n = 0; n < form.size(); ++n)
        EXPECT_THROW(tt2::load_compiled(form.substr(0, n)), tt2::Exception) << n;
    std::string other = form;
    other[0] = 'T';
    EXPECT_THROW(tt2::load_compiled(other), tt2::Exception);
    other = form;
    other[13] = 1;  // the version byte follows the format's name
    EXPECT_THROW(tt2::load_compiled(other), tt2::Exception);
    EXPECT_THROW(tt2::load_compiled(form + "x"), tt2::Exception);

    // Nodes of an unknown kind, of the wrong shape, too deep.
    using tt2::detail::K;
    // Puts the node inside a Block body, because load_compiled refuses any other kind of body.
    // What is then refused is the node under test and not its holder.
    auto form_of = [](tt2::detail::NodePtr body) {
        tt2::Document d;
        d.name = "d";
        d.body = tt2::detail::node(K::Block, 1);
        d.body->add(std::move(body));
        return tt2::compiled_form(d);
    };
    // Count_ is the end marker of the enum, so its number is the first one that the reader does
    // not accept.
    EXPECT_THROW(tt2::load_compiled(form_of(tt2::detail::node(K::Count_, 1))), tt2::Exception);
    // A loop needs an expression and a block as children; this one has none.
    EXPECT_THROW(tt2::load_compiled(form_of(tt2::detail::node(K::Foreach, 1))), tt2::Exception);
    auto deep = tt2::detail::node(K::Text, 1);
    // Builds the chain from the innermost node outwards. A thousand nested blocks lie far beyond
    // the reader's limit of 400.
    for (int i = 0; i < 1000; ++i) {
        auto outer = tt2::detail::node(K::Block, 1);
        outer->add(std::move(deep));
        deep = std::move(outer);
    }
    EXPECT_THROW(tt2::load_compiled(form_of(std::move(deep))), tt2::Exception);
}

// Keeps compiled forms in memory and counts the calls. Entries are keyed by path alone, so a
// stored form is still found after the template file has changed. Tests may also edit store_
// directly, which does not count as a store.
class MemoryCache : public tt2::CompileCache {
public:
    std::map<std::string, std::string> store_;
    int loads = 0, stores = 0;
    std::optional<std::string> load(const tt2::Location& where) override {
        ++loads;
        auto it = store_.find(where.path);
        if (it == store_.end()) return std::nullopt;
        return it->second;
    }
    void store(const tt2::Location& where, const std::string& compiled) override {
        ++stores;
        store_[where.path] = compiled;
    }
};



TEST(Engine, ATemplateThatIsNotUTF8IsCachedByteForByte) {
    TempTemplates t;
    t.write("latin1.tt", "caf\xe9 [% x %]");
    auto cache = std::make_shared<MemoryCache>();
    tt2::Options o = t.options();
    o.compile_cache = cache;
    for (int i = 0; i < 2; ++i) {
        // A new engine in each round means that the shared cache is all that carries over from the
        // first round to the second.
        tt2::Engine e(o);
        std::string out;
        // Both the template text and the variable hold bytes that are not UTF-8, so any conversion
        // on the way would change the output.
        ASSERT_TRUE(e.process("latin1.tt", {{"x", Value("\xff")}}, out));
        EXPECT_EQ(out, "caf\xe9 \xff");
        t.write("latin1.tt", "changed");  // the second time from the cache
    }
    // A second store would mean that the cached form had been refused and the file parsed again.
    EXPECT_EQ(cache->stores, 1);
}

TEST(Engine, CompileCacheIsUsedAndDamageReparses) {
    TempTemplates t;
    t.write("page.tt", "[% x %]!");
    auto cache = std::make_shared<MemoryCache>();
    tt2::Options o = t.options();
    o.compile_cache = cache;
    // This must match the path under which the engine files the template, or the entries edited
    // below would never be looked up.
    std::string path = t.dir() + "/page.tt";
    {
        // Each step uses its own engine, so a template that an earlier engine holds in memory
        // cannot hide what the cache returns.
        tt2::Engine e(o);
        std::string out;
        ASSERT_TRUE(e.process("page.tt", {{"x", Value("a")}}, out));
        EXPECT_EQ(cache->stores, 1);
    }
    // a stored form is used instead of the file's text
    cache->store_[path] = tt2::compiled_form(*tt2::parse("cached [% x %]", "page.tt"));
    {
        tt2::Engine e(o);
        std::string out;
        ASSERT_TRUE(e.process("page.tt", {{"x", Value("a")}}, out));
        EXPECT_EQ(out, "cached a");
    }
    // a damaged one is parsed again and replaced
    cache->store_[path] = cache->store_[path].substr(0, 20);
    // Twenty bytes keep the whole format name (13 bytes) and the version byte, so the header still
    // passes and the damage is met while reading what follows.
    tt2::Engine e(o);
    std::string out;
    ASSERT_TRUE(e.process("page.tt", {{"x", Value("b")}}, out));
    EXPECT_EQ(out, "b!");
    // The first store came from the first render and the second from the repair; the direct edits
    // of store_ are not counted.
    EXPECT_EQ(cache->stores, 2);
    EXPECT_NO_THROW(tt2::load_compiled(cache->store_[path]));
}

TEST(Engine, FileProviderRefusesEscapingNames) {
    TempTemplates t;
    t.write("sub/a.tt", "A");
    tt2::Engine e(t.options());
    struct Row {
        std::string name;
        std::string error;
    };
    // All four names lead to the same existing file, so a refusal comes from how the name is
    // written and not from a missing file. An empty error means that the name is accepted.
    const Row rows[] = {
        {"sub/a.tt", ""},
        {t.dir() + "/sub/a.tt", "absolute paths are not allowed"},
        {"sub/../sub/a.tt", "parent directories are not allowed"},
        {"./sub/a.tt", "relative paths are not allowed"},
    };
    for (const auto& row : rows) {
        std::string out;
        tt2::Result r = e.process(row.name, {}, out);
        if (row.error.empty()) {
            EXPECT_TRUE(r) << row.name;
        } else {
            ASSERT_FALSE(r) << row.name;
            EXPECT_NE(r.error->info.find(row.error), std::string::npos) << r.error->info;
        }
    }
    tt2::Options o = t.options();
    // Lifts the refusal of the second row: the same absolute name is now accepted.
    o.absolute = true;
    tt2::Engine abs(o);
    std::string out;
    EXPECT_TRUE(abs.process(t.dir() + "/sub/a.tt", {}, out));
}

TEST(Engine, ProviderAndReaderArePluggable) {
    class Fixed : public tt2::Provider {
    public:
        // nullopt means that this provider does not know the name, which reaches the caller as the
        // "not found" error checked below.
        std::optional<tt2::Location> locate(const std::string& name) override {
            if (name != "greeting") return std::nullopt;
            return tt2::Location{"mem:greeting", 1};
        }
        std::string load(const tt2::Location&) override { return "Hello [% who %]"; }
    };
    tt2::Options o;
    o.provider = std::make_shared<Fixed>();
    tt2::Engine e(o);
    EXPECT_EQ(render(e, "[% INCLUDE greeting who = 'you' %]"), "Hello you");
    // INSERT gives the loaded text as it is, so the directive inside it is not run.
    EXPECT_EQ(render(e, "[% INSERT greeting %]"), "Hello [% who %]");
    EXPECT_EQ(render(e, "[% INCLUDE other %]"), "ERROR: file error - other: not found at input text line 1");

    TempTemplates t;
    t.write("x.tt", "ignored");
    tt2::Options r = t.options();
    // Replaces how a file is read but not how it is found: x.tt must exist in the include path,
    // yet its content "ignored" does not appear.
    r.reader = [](const std::string& path) { return "read " + fs::path(path).filename().string(); };
    tt2::Engine reading(r);
    std::string out;
    ASSERT_TRUE(reading.process("x.tt", {}, out));
    EXPECT_EQ(out, "read x.tt");
}

TEST(Engine, RegistriesExtendAtRunTime) {
    tt2::Engine e;
    e.define_plugin("Shout", [](tt2::Engine& engine, const List& args) {
        std::string mark = args.empty() ? "!" : args[0].text();
        // `mark` is captured by value because the method is called long after this factory has
        // returned and its local string is gone.
        engine.define_vmethod("scalar", "shout", [mark](const Value& s, const List&) {
            return Value(s.text() + mark);
        });
        engine.define_vmethod("list", "total", [](const Value& s, const List&) {
            std::int64_t n = 0;
            for (const auto& v : *s.as_list()) n += v.to_int();
            return Value(n);
        });
        engine.define_vmethod("hash", "count", [](const Value& s, const List&) {
            return Value(static_cast<std::int64_t>(s.as_hash()->size()));
        });
        // This value becomes the `s` of "USE s = Shout('?')", which is why s.name prints "shout".
        return Value::hash({{"name", Value("shout")}});
    });
    e.define_filter("stars", [](const std::string& s) { return "*" + s + "*"; });
    // A factory sees the arguments given in the template and builds a filter from them, while
    // define_filter registers one fixed function. wrap('#') turns x into #x#, and without
    // arguments the bar is used.
    e.define_filter_factory("wrap", [](const List& args) {
        std::string w = args.empty() ? "|" : args[0].text();
        return tt2::Filter([w](const std::string& s) { return w + s + w; });
    });
    EXPECT_EQ(render(e, "[% x = 'a'; x.shout %]"), "");  // not defined before USE
    // Runs after the render above because USE registers the methods on the engine, where they
    // stay. The '?' replaces the default mark, the list sums 1 + 2 + 3 = 6 and the hash has one
    // key.
    EXPECT_EQ(render(e, "[% USE s = Shout('?') %][% x = 'a' %][% x.shout %] [% l = [1, 2, 3]; l.total %] "
                        "[% h = {a = 1}; h.count %] [% s.name %]"),
              "a? 6 1 shout");
    EXPECT_EQ(render(e, "[% 'x' | stars %] [% 'x' | wrap('#') %] [% 'x' FILTER wrap %]"), "*x* #x# |x|");
    EXPECT_EQ(render(e, "[% USE Nope %]"), "ERROR: plugin error - Nope: plugin not found at input text line 1");
    // Methods can be added to "scalar", "list" and "hash" as above; an unknown type name is
    // refused at registration and not at the first use.
    EXPECT_THROW(e.define_vmethod("code", "x", [](const Value& s, const List&) { return s; }),
                 std::invalid_argument);
}

TEST(Engine, PatternsAreBoundedAndBadOnesAreErrors) {
    tt2::Engine e;
    // Forty times "a" and a final "b" cannot match ^(a+)+$, but a backtracking matcher would try
    // about 2^40 ways of splitting the run before giving up. The engine must end with an error,
    // not hang or answer 'n'.
    Hash vars{{"s", Value(std::string(40, 'a') + "b")}};
    std::string r = render(e, "[% s.match('^(a+)+$') ? 'y' : 'n' %]", vars);
    EXPECT_NE(r.find("ERROR: undef error"), std::string::npos) << r;
    r = render(e, "[% s.replace('(', 'x') %]", vars);
    EXPECT_NE(r.find("invalid regular expression"), std::string::npos) << r;
    // A hundred billion copies or list items would exhaust memory, so the size has to be refused
    // before anything is built.
    EXPECT_NE(render(e, "[% x = 'x'; x.repeat(100000000000) %]").find("too large"), std::string::npos);
    EXPECT_NE(render(e, "[% r = [1..100000000000] %]").find("too large"), std::string::npos);
}

TEST(Engine, MacroOutlivingItsTemplateFailsCleanly) {
    tt2::Engine e;
    Hash vars{{"keep", Value::hash()}};
    EXPECT_EQ(render(e, "[% MACRO m BLOCK %]m[% END %][% keep.m = m %][% m %]", vars), "m");
    // stored as the text it produced, since the language calls code when fetching it
    EXPECT_EQ((*vars["keep"].as_hash())["m"].text(), "m");
    Hash code{{"keep", Value::hash()}};
    // The hash constructor fetches m too, so import receives the text "m" and not code tied to a
    // template that has ended. The rendered text does not matter here.
    render(e, "[% MACRO m BLOCK %]m[% END %][% CALL keep.import({ f = m }) %]", code);
    EXPECT_EQ((*code["keep"].as_hash())["f"].text(), "m");
}

TEST(Value, JsonConversions) {
    nlohmann::json j = nlohmann::json::parse(R"({"a": [1, 2.5, "x", null, true, false], "h": {"k": "v"}})");
    Value v = Value::from_json(j);
    const auto& a = *(*v.as_hash())["a"].as_list();
    EXPECT_EQ(a[0].type(), Value::Type::Int);
    EXPECT_EQ(a[1].text(), "2.5");
    EXPECT_FALSE(a[3].defined());
    EXPECT_EQ(a[4].text(), "1");
    EXPECT_EQ(a[5].text(), "0");
    EXPECT_FALSE(a[5].truthy());
    nlohmann::json back = v.to_json();
    // Booleans come back as the numbers 1 and 0, so a round trip through Value does not keep their
    // JSON type.
    EXPECT_EQ(back["a"][4], 1);
    EXPECT_EQ(back["h"]["k"], "v");
    // Code has no counterpart in JSON and becomes null.
    EXPECT_TRUE(Value::callable([](const List&) { return Value(); }).to_json().is_null());
    Value self = Value::list();
    self.as_list()->push_back(self);  // a list inside itself ends as null, not as a crash
    nlohmann::json cut = self.to_json();
    int depth = 0;
    // Follows the first element down until something other than an array, the closing null, is
    // met.
    for (const nlohmann::json* p = &cut; p->is_array(); p = &(*p)[0]) ++depth;
    EXPECT_GT(depth, 100);
    // The list holds a reference to itself, so without this its memory would never be released.
    self.as_list()->clear();
    struct Row {
        Value v;
        bool truth;
        std::string text;
    };
    // Truth follows Perl: the texts "" and "0" are false and "0.0" is true, while the real number
    // 0.0 prints as "0" and is false. Reals print rounded, so 0.1 + 0.2 gives "0.3".
    const Row rows[] = {{Value(), false, ""},       {Value(""), false, ""},       {Value("0"), false, "0"},
                        {Value("0.0"), true, "0.0"}, {Value(0.0), false, "0"},     {Value(1e21), true, "1e+21"},
                        {Value(0.1 + 0.2), true, "0.3"}, {Value(std::int64_t{-7}), true, "-7"}};
    for (const auto& r : rows) {
        EXPECT_EQ(r.v.truthy(), r.truth) << r.text;
        EXPECT_EQ(r.v.text(), r.text);
    }
}

}  // namespace
