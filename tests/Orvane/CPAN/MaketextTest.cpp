// The bracket-notation engine: compiling, lookup, failure handling, handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>

#include "Orvane/CPAN/Locale/Maketext.hpp"
#include "Orvane/CPAN/Locale/Maketext/Utils.hpp"

namespace MT = Orvane::CPAN::Locale::Maketext;
using MT::Args;
using MT::Phrase;
using nlohmann::json;

namespace {

// A phrase must be a literal (or text declared trusted): outside text cannot
// become a phrase by accident.
static_assert(!std::is_constructible_v<Phrase, std::string>);
// A literal arrives as an array, so it is still accepted, while a pointer, which may lead to
// runtime text, is not. The tables below therefore go through Phrase::trusted.
static_assert(!std::is_constructible_v<Phrase, const char*>);

// A Utils handle with one extra method that shows the parameters it got.
struct ProbeHandle : MT::Utils::Handle {
    MT::Method find_method(std::string_view name) const override {
        if (name == "probe")
            return [](MT::Handle&, const MT::Params& p) {
                // Parameters are joined by bars and an undefined one is written as null, so a test
                // can tell it from an empty string: two empty parameters give <|>.
                std::string out = "<";
                for (std::size_t i = 0; i < p.size(); ++i)
                    out += (i ? "|" : "") + (p[i].is_null() ? std::string("null") : p.text(i));
                return out + ">";
            };
        // Other names go on to the Utils lookup, so quant, numf and the rest still work on a probe
        // handle.
        return MT::Utils::Handle::find_method(name);
    }
};

MT::Factory probe_factory() {
    return [] { return std::shared_ptr<MT::Handle>(std::make_shared<ProbeHandle>()); };
}

class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        MT::Utils::ensure_defined();
        MT::forget_classes("Test::");
        // The factory is given on the base class alone; the language classes pass nullptr and
        // still produce probe handles through inheritance.
        MT::define_class({"Test::L", {std::string(MT::Utils::CLASS_NAME)}, nullptr, {}, probe_factory()});
        auto fr = std::make_shared<MT::Lexicon>();
        fr->set("Hello", "Bonjour");
        fr->set("You have [_1] mail.", "Vous avez [_1] courrier.");
        // "Broken" has a translation that does not compile and "Empty" one that is an empty
        // string; both are used to test lookups.
        fr->set("Broken", "a]b");
        fr->set("Empty", "");
        MT::define_class({"Test::L::fr", {"Test::L"}, fr, {}, nullptr});
        MT::define_class({"Test::L::en", {"Test::L"}, std::make_shared<MT::Lexicon>(), {}, nullptr});
        // Class lookups and singleton handles are remembered across tests, so they are dropped
        // before a handle is made from the new definitions.
        MT::_clear_try_use_cache();
        MT::Utils::Handle::_reset_singletons();
        h = MT::Handle::create("Test::L::en");
    }
    void TearDown() override { MT::forget_classes("Test::"); }
    std::shared_ptr<MT::Handle> h;
};

TEST_F(Engine, MessagesAndResults) {
    struct Row {
        const char* message;
        Args args;
        const char* want;
    };
    // A tilde escapes brackets, itself and, inside a group, a comma; before other characters or at
    // the end it stays in the text. Negative indexes count from the end, so _-1 of a, b, c is c,
    // and an index out of range, even one too large for an integer, gives nothing. _* stands for
    // the whole argument list: with x and 2, "_1,_*" passes x, x, 2. Empty parameters are kept,
    // including a trailing one. The names * and # are short for quant and numf.
    const Row rows[] = {
        {"Hello", {}, "Hello"},
        {"a ~[b~] ~~ c~", {}, "a [b] ~ c~"},
        {"x~,y ~q", {}, "x~,y ~q"},
        {"[_1]", {"x"}, "x"},
        {"<[_2]>", {"x"}, "<>"},
        {"[_-1]", {"a", "b", "c"}, "c"},
        {"[_-4]", {"a", "b", "c"}, ""},
        {"[_0]", {"a"}, ""},
        {"[_*]", {"a", "b"}, "ab"},
        {"[_1,_2]", {"a", "b"}, "ab"},
        {"[_99999999999999999999]", {"a"}, ""},
        {"[probe,a,b]", {}, "<a|b>"},
        {"[probe,a~,b]", {}, "<a,b>"},
        {"[probe,a,]", {}, "<a|>"},
        {"[probe,,]", {}, "<|>"},
        {"[probe,_1,_*]", {"x", 2}, "<x|x|2>"},
        {"[probe,_3]", {"x"}, "<null>"},
        {"[probe,a~]b]", {}, "<a]b>"},
        {"[probe,a\nb]", {}, "<a\nb>"},
        {"a[]b", {}, "ab"},
        {"[ ]", {}, ""},
        {"[]", {}, ""},
        {"[*,_1,item,items]", {2}, "2 items"},
        {"[#,_1]", {1234567}, "1,234,567"},
        {"[_1] is [_1]", {"it"}, "it is it"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.message);
        EXPECT_EQ(h->maketext(Phrase::trusted(r.message), r.args), r.want);
    }
    // Without groups a message never becomes a program.
    EXPECT_FALSE(h->_compile("Hello").is_program());
    // The escapes are resolved during compilation, so the stored text is ready to print.
    EXPECT_EQ(h->_compile("a~[b~]").text, "a[b]");
    EXPECT_TRUE(h->_compile("[_1]").is_program());
}

TEST_F(Engine, CompileErrors) {
    // This name has a valid form, so its row below fails because of the blacklist and not because
    // of its spelling.
    h->blacklist({"probe_hidden"});
    struct Row {
        const char* message;
        const char* error;  // part of the error text
    };
    // Unbalanced brackets fail first, then names: wrong characters, a leading underscore, an
    // engine function such as maketext. A name is not trimmed, so " probe" is not probe.
    const Row rows[] = {
        {"[a[b]", "may not hold"},
        {"abc[", "not closed"},
        {"abc[_1", "not closed"},
        {"abc[x~", "not closed"},
        {"a]b", "closes no bracket group"},
        {"[x-y]", "“x-y” is not a method"},
        {"[maketext,x]", "“maketext”"},
        {"[_compile,x]", "“_compile”"},
        {"[_private]", "“_private”"},
        {"[probe_hidden]", "“probe_hidden”"},
        {"[ probe]", "“ probe”"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.message);
        try {
            h->maketext(Phrase::trusted(r.message));
            ADD_FAILURE() << "no error";
        } catch (const MT::CompileError& e) {
            EXPECT_NE(std::string(e.what()).find(r.error), std::string::npos) << e.what();
            EXPECT_EQ(e.get("class"), "Test::L::en");
        }
    }
    // The pointer line stands under the offending character.
    try {
        h->_compile("abc]def");
        FAIL();
    } catch (const MT::CompileError& e) {
        const std::string text = e.what();
        // The text after the last newline is the pointer line: the bracket in "abc]def" is at
        // index 3, hence three spaces before the caret.
        EXPECT_EQ(text.substr(text.rfind('\n') + 1), "   ^");
    }
    // A whitelist refuses every other name.
    h->whitelist({"numf"});
    EXPECT_THROW(h->maketext("[probe,a]"), MT::CompileError);
    EXPECT_EQ(h->maketext("[numf,5]"), "5");
}

TEST_F(Engine, LookupAndUnknownPhrases) {
    auto fr = MT::Handle::create("Test::L::fr");
    EXPECT_EQ(fr->maketext("Hello"), "Bonjour");
    EXPECT_EQ(fr->maketext("You have [_1] mail.", {3}), "Vous avez 3 courrier.");
    // An empty translation is a valid result here and does not count as an unknown phrase.
    EXPECT_EQ(fr->maketext("Empty"), "");

    // An unknown phrase is formatted as it stands and cached: the phantom
    // hook hears of it once.
    int phantom = 0;
    // Besides counting, the hook checks that it gets the phrase as written, before arguments are
    // filled in.
    fr->log_phantom_key = [&](MT::Handle&, std::string_view phrase, const Args&) {
        EXPECT_EQ(phrase, "Hi [_1].");
        ++phantom;
    };
    EXPECT_EQ(fr->maketext("Hi [_1].", {"Ann"}), "Hi Ann.");
    EXPECT_EQ(fr->maketext("Hi [_1].", {"Bob"}), "Hi Bob.");
    EXPECT_EQ(phantom, 1);
    EXPECT_NE(fr->cached("Hi [_1]."), nullptr);
    // Auto mode lasts only for the failure handler's call.
    EXPECT_FALSE(fr->auto_mode.has_value());

    // A compile error leaves nothing cached: the next lookup compiles again.
    EXPECT_THROW(fr->maketext("Broken"), MT::CompileError);
    EXPECT_EQ(fr->cached("Broken"), nullptr);
    EXPECT_THROW(fr->maketext("Broken"), MT::CompileError);
    // The hook expects one particular phrase and would fail the test on the unknown ones that
    // follow.
    fr->log_phantom_key = nullptr;
    EXPECT_THROW(fr->maketext("Bad [phrase"), MT::CompileError);
    EXPECT_EQ(fr->cached("Bad [phrase"), nullptr);

    // Phrases with the reserved character are never compiled; "_AUTO" is an
    // ordinary phrase, not the auto switch.
    EXPECT_EQ(fr->maketext("_[x]"), "_[x]");
    EXPECT_EQ(fr->maketext("_AUTO"), "_AUTO");
    EXPECT_FALSE(fr->auto_mode.has_value());
    // The name has a valid form, so this compiles; the failure comes when the method is looked up
    // for the call, as a different exception.
    EXPECT_THROW(fr->maketext("[nosuch]"), MT::MethodError);

    // The lookup hook may supply a text first.
    fr->get_key_from_lookup = [](MT::Handle&, std::string_view phrase, const Args&) -> std::optional<std::string> {
        if (phrase == "Looked up") return "found";
        // nullopt means the hook has no answer, and the ordinary lookup goes on.
        return std::nullopt;
    };
    EXPECT_EQ(fr->maketext("Looked up"), "found");
}

TEST_F(Engine, EngineHandlesWithoutTheUtilsLayer) {
    // The base is the engine class itself, without the Utils layer, so the defaults tested here
    // are the engine's own.
    MT::define_class({"Test::E", {std::string(MT::CLASS_NAME)}, nullptr, {}, nullptr});
    auto lex = std::make_shared<MT::Lexicon>();
    lex->set("same", "");
    // In a one-sided lexicon an empty value means that the translation equals the key, so "same"
    // gives "same". Without this flag, "Empty" above gives an empty string.
    lex->one_sided = true;
    MT::define_class({"Test::E::en", {"Test::E"}, lex, {}, nullptr});
    auto e = MT::Handle::create("Test::E::en");
    EXPECT_EQ(e->maketext("same"), "same");
    // Without a failure handler an unknown phrase is an error; naming failure_handler_auto makes
    // the handle format the phrase itself.
    EXPECT_THROW(e->maketext("Unknown"), MT::UnknownPhrase);
    e->fail_with(std::string("failure_handler_auto"));
    EXPECT_EQ(e->maketext("Unknown [_1]", {1}), "Unknown 1");
    EXPECT_EQ(e->failure_lex_size(), 1u);
    EXPECT_EQ(e->cached("Unknown [_1]"), nullptr);  // failure_handler_auto keeps its own cache
    struct Row {
        const char* message;
        Args args;
        const char* want;
    };
    e->numf_comma = false;
    // With the singular alone, quant builds the plural by adding an s; with no forms at all it
    // prints just the number. Very large values come out in exponent form.
    const Row rows[] = {
        {"[quant,_1,file]", {1}, "1 file"},
        {"[quant,_1,file]", {3}, "3 files"},
        {"[quant,_1,file,files,no files]", {0}, "no files"},
        {"[quant,_1]", {7}, "7"},
        {"[numerate,_1,child,children]", {2}, "children"},
        {"[numf,_1]", {-12345678}, "-12,345,678"},
        {"[numf,_1]", {1.5e11}, "1.5E+11"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.message);
        EXPECT_EQ(e->maketext(Phrase::trusted(r.message), r.args), r.want);
    }
    e->numf_comma = true;
    // The same message was compiled in the loop above under the other setting, so it is dropped
    // before being used again.
    e->clear_cache();
    EXPECT_EQ(e->maketext("[numf,_1]", {1234567}), "1.234.567");
}

TEST_F(Engine, Sprintf) {
    struct Row {
        const char* format;
        Args values;
        const char* want;
    };
    // Widths and precisions count characters, not bytes: %.2s of "äöü" keeps "äö". %d reads the
    // leading digits of "12abc", and a missing value prints as nothing. Rounding is on the binary
    // value: 2.5 is an exact half and goes to the even 2, while 2.345 is stored slightly above the
    // half and gives 2.35. %g changes to exponent form below 0.0001.
    const Row rows[] = {
        {"%s|%5s|%-5s|%.2s", {"ab", "ab", "ab", "äöü"}, "ab|   ab|ab   |äö"},
        {"%d|%+d|% d|%05d|%-4d|%.3d", {42, 42, 42, -42, 7, 5}, "42|+42| 42|-0042|7   |005"},
        {"%d", {"12abc"}, "12"},
        {"%u|%x|%#x|%o|%#o", {10, 255, 255, 8, 8}, "10|ff|0xff|10|010"},
        {"%f|%.2f|%8.3f|%-8.1f|%+.0f", {1.5, 2.345, 3.14159, 2.0, 2.5}, "1.500000|2.35|   3.142|2.0     |+2"},
        {"%e|%.2e", {12345.678, 0.000123}, "1.234568e+04|1.23e-04"},
        {"%g|%g|%g|%.3g|%#g", {0.0001, 1e-5, 123456789.0, 3.14159, 1.0}, "0.0001|1e-05|1.23457e+08|3.14|1.00000"},
        {"%c%c", {65, 0x20AC}, "A€"},
        {"100%%", {}, "100%"},
        {"%s and %s", {"one"}, "one and "},
        // Unsupported conversions stay as they are.
        {"%i|%X|%1$s|%*d|%n|%", {1, 2}, "%i|%X|%1$s|%*d|%n|%"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.format);
        EXPECT_EQ(MT::format_printf(r.format, r.values), r.want);
    }
    EXPECT_EQ(h->maketext("[sprintf,%05.1f|%-4s|%x,_1,_2,_3]", {3.14159, "ab", 255}), "003.1|ab  |ff");
}

TEST_F(Engine, HandlesForTags) {
    int loads = 0;
    std::vector<std::string> asked;
    // The loader captures local variables by reference, so it must be removed before the test
    // returns.
    MT::set_class_loader("Test::L", [&](std::string_view name) {
        ++loads;
        asked.emplace_back(name);
        // False means that there is no such class; true may be returned only after the class has
        // been defined.
        if (name != "Test::L::de") return false;
        MT::define_class({"Test::L::de", {"Test::L"}, std::make_shared<MT::Lexicon>(), {}, nullptr});
        return true;
    });
    // "de-AT" is tried as de_at, then its super tag de; the unsafe tag is
    // never handed to the loader.
    auto de = MT::Handle::get_handle("Test::L", {"x/../y", "de-AT"});
    ASSERT_TRUE(de);
    EXPECT_EQ(de->class_name(), "Test::L::de");
    EXPECT_EQ(de->language_tag(), "de");
    for (const auto& a : asked) EXPECT_EQ(a.find('/'), std::string::npos) << a;
    // Answers are cached per class name.
    const int before = loads;
    MT::Handle::get_handle("Test::L", {"de_at"});
    // The earlier request already settled both de_at, which does not exist, and de, so the loader
    // is not asked again.
    EXPECT_EQ(loads, before);
    EXPECT_EQ(MT::Handle::get_handle("Test::L", {"zz"})->class_name(), "Test::L::en");  // a fallback language

    // One handle per tag list; another order is another handle.
    auto a = MT::Utils::Handle::get_handle("Test::L", {"fr", "en"});
    auto b = MT::Utils::Handle::get_handle("Test::L", {"fr", "en"});
    auto c = MT::Utils::Handle::get_handle("Test::L", {"en", "fr"});
    EXPECT_EQ(a, b);
    // The count belongs to the shared handle and went up when the second request found it.
    EXPECT_EQ(a->singleton_reused(), 1);
    EXPECT_NE(a, c);
    EXPECT_EQ(c->class_name(), "Test::L::en");
    // Ends the registration while the captured counters still exist.
    MT::set_class_loader("Test::L", nullptr);
}

TEST_F(Engine, LexiconChainListsASharedAncestorOnce) {
    auto base = std::make_shared<MT::Lexicon>();
    base->set("k", "from base");
    MT::define_class({"Test::Base", {}, base, {}, nullptr});
    MT::define_class({"Test::A", {"Test::Base"}, std::make_shared<MT::Lexicon>(), {}, nullptr});
    MT::define_class({"Test::B", {"Test::Base"}, std::make_shared<MT::Lexicon>(), {}, nullptr});
    // C reaches Base through both A and B, so a plain walk would list it twice and give five
    // entries.
    MT::define_class({"Test::C", {"Test::A", "Test::B"}, std::make_shared<MT::Lexicon>(), {}, nullptr});
    const auto& chain = MT::_lex_refs("Test::C");
    ASSERT_EQ(chain.size(), 4u);
    EXPECT_EQ(std::count(chain.begin(), chain.end(), base.get()), 1);
    EXPECT_EQ(chain[2], base.get());  // depth first: C, A, Base, B
}

TEST_F(Engine, MethodFailureNamesThePhrase) {
    try {
        h->maketext("Now [convert,1,2]");
        FAIL();
    } catch (const MT::MethodError& e) {
        // The method's own reason and the whole phrase must both be in the text, so that the
        // failing message can be found.
        const std::string text = e.what();
        EXPECT_NE(text.find("Now [convert,1,2]"), std::string::npos) << text;
        EXPECT_NE(text.find("not supported"), std::string::npos) << text;
    }
}

}  // namespace
