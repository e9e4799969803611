/*
 * Supplies what the corpus templates call: a hash of functions, an object with methods and a
 * counter plug-in. corpus_helpers() builds the variables for one render, while
 * define_corpus_plugins() registers on an engine and so has to run before a template uses Counter.
 * The functions return their arguments in a visible form or throw, which makes argument passing
 * and error handling show up in the rendered text.
 */
#include "tests/tt2/Corpus.hpp"

#include <cstdlib>

namespace tt2_test {
namespace {

using tt2::List;
using tt2::Value;

// Containers are written out recursively, so a list of 1 and an undefined value becomes
// "[1,undef]" and can be told from plain text.
std::string describe(const Value& v) {
    if (!v.defined()) return "undef";
    if (auto h = v.as_hash()) {
        std::string out = "{";
        bool first = true;
        for (const auto& [k, e] : *h) {
            out += (first ? "" : ",") + k + "=" + describe(e);
            first = false;
        }
        return out + "}";
    }
    if (auto l = v.as_list()) {
        std::string out = "[";
        for (std::size_t i = 0; i < l->size(); ++i) out += (i ? "," : "") + describe((*l)[i]);
        return out + "]";
    }
    return v.text();
}

class Obj : public tt2::Object {
public:
    // nullopt says that the object has no such method, which differs from a method that returns an
    // undefined value.
    std::optional<Value> call(std::string_view name, const List& args) override {
        if (name == "name") return Value("objname");
        if (name != "maketext") return std::nullopt;
        std::string text = args.empty() ? "" : args[0].text(), out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            std::size_t close = text.find(']', i);
            // args[0] is the text itself, so "[_1]" picks args[1]: "Hi [_1]!" with "Bob" gives "Hi
            // Bob!". A number outside the arguments drops the placeholder, and an unclosed "[_" is
            // copied as it stands.
            if (text.compare(i, 2, "[_") == 0 && close != std::string::npos) {
                std::size_t n = std::strtoul(text.c_str() + i + 2, nullptr, 10);
                if (n >= 1 && n < args.size()) out += args[n].text();
                // The loop's ++i then steps past the closing bracket.
                i = close;
            } else {
                out += text[i];
            }
        }
        return Value(out);
    }
};

class Counter : public tt2::Object {
public:
    explicit Counter(std::int64_t start) : n_(start) {}
    std::optional<Value> call(std::string_view name, const List&) override {
        // The new value is returned: a counter started at 5 gives 6 on its first inc.
        if (name == "inc") return Value(++n_);
        if (name == "value") return Value(n_);
        return std::nullopt;
    }

private:
    std::int64_t n_;
};

}  // namespace

tt2::Hash corpus_helpers() {
    tt2::Hash fn;
    fn["add"] = Value::callable([](const List& a) {
        // A missing argument counts as 0. The sum stays an integer when both sides have an integer
        // form; otherwise both are added as reals.
        auto x = a.size() > 0 ? a[0].integer() : std::optional<std::int64_t>(0);
        auto y = a.size() > 1 ? a[1].integer() : std::optional<std::int64_t>(0);
        if (x && y) return Value(*x + *y);
        return Value((a.size() > 0 ? a[0].number() : 0) + (a.size() > 1 ? a[1].number() : 0));
    });
    fn["args"] = Value::callable([](const List& a) {
        std::string out;
        for (std::size_t i = 0; i < a.size(); ++i) out += (i ? "|" : "") + describe(a[i]);
        return Value(out);
    });
    // The body has no return statement, so without the spelled-out type the lambda would return
    // void.
    fn["fail"] = Value::callable([](const List& a) -> Value {
        throw tt2::Exception("fn", a.empty() ? "" : a[0].text());
    });
    fn["list"] = Value::callable([](const List& a) { return Value::list(a); });
    return tt2::Hash{{"fn", Value::hash(std::move(fn))},
                     {"obj", Value(tt2::ObjectPtr(std::make_shared<Obj>()))}};
}

void define_corpus_plugins(tt2::Engine& engine) {
    engine.define_plugin("Counter", [](tt2::Engine&, const List& args) {
        // Every call of the factory makes a separate counter, so two USE directives that reach it
        // do not share a count.
        return Value(tt2::ObjectPtr(std::make_shared<Counter>(args.empty() ? 0 : args[0].to_int())));
    });
}

std::string corpus_dir() {
    const char* src = std::getenv("ORVANE_TEST_SOURCE_DIR");
    return std::string(src ? src : ".") + "/tests/tt2/corpus";
}

}  // namespace tt2_test
