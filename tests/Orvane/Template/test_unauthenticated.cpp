/*
 * Renders templates with the Unauthenticated engine and checks the resulting text, the compiled
 * files on disk and the order in which template files are found. TemplateTest prepares the
 * environment, the application name and an empty theme directory, and its render helpers turn a
 * failed run into text, so one string comparison covers success and failure. Environment
 * variables, theme state, hooks and application name belong to the whole process, which is why
 * TearDown resets them. Each render builds a new engine, so a result can carry over between
 * renders through the compiled files, not through the engine.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "Orvane/App.hpp"
#include "Orvane/LoginTheme.hpp"
#include "Orvane/Template/Hooks.hpp"
#include "Orvane/Template/Plugin/JSON.hpp"
#include "Orvane/Template/Unauthenticated.hpp"
#include "tests/support/AccountsFixture.hpp"

using Orvane::Template::Unauthenticated;
using orvane_test::AccountsFixture;

namespace {

// These three are initialized from top to bottom, so DOCROOT has to stay above the two built from
// it. LOGIN_THEME_DIR is appended without a slash in between.
const std::string DOCROOT(Unauthenticated::DOCROOT);
const std::string TEMPLATES = DOCROOT + "/templates";
const std::string LOGIN = DOCROOT + std::string(Orvane::LoginTheme::LOGIN_THEME_DIR);

// A file that cannot be opened reads as an empty string, so a check that some text is absent needs
// a separate check that the file exists.
std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TemplateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Values inherited from the shell that starts the tests would otherwise change the
        // rendered text.
        for (const char* v : {"QUERY_STRING", "HTTP_COOKIE", "LOGIN_THEME", "REQUEST_URI", "HTTPS"}) ::unsetenv(v);
        Orvane::LoginTheme::_reset();
        Orvane::App::appname = "orvane";
        fx.write("/var/orvane/orvane.config", "");
        // The theme directory starts without templates; a test adds files to it when it wants the
        // theme to win.
        fx.mkdir(LOGIN + "/lantern");
    }
    void TearDown() override {
        for (const char* v : {"REQUEST_URI", "HTTPS", "LOGIN_THEME"}) ::unsetenv(v);
        Orvane::LoginTheme::_reset();
        Orvane::Template::Hooks::reset();
        Orvane::App::appname.clear();
    }
    // Renders with a new engine (so the engine's own memory never answers).
    std::string render(const std::string& file, tt2::Hash vars = {}) {
        Unauthenticated engine({.INCLUDE_PATH = {TEMPLATES}});
        std::string out;
        auto r = engine.process(file, std::move(vars), out);
        // Engine errors come back as ordinary text, which lets a test match the start of the
        // message.
        if (!r) return "ERROR: " + r.error->message();
        return out;
    }
    std::string render_text(const std::string& text, tt2::Hash vars = {}) {
        Unauthenticated engine({.INCLUDE_PATH = {TEMPLATES}});
        std::string out;
        auto r = engine.process_text(text, std::move(vars), out);
        if (!r) return "ERROR: " + r.error->message();
        return out;
    }
    AccountsFixture fx;
};

TEST_F(TemplateTest, StandardVariablesReplaceTheCallersAndStayPlain) {
    ::setenv("REQUEST_URI", "/reset?user=<b>&x=1", 1);
    ::setenv("HTTPS", "ON", 1);
    tt2::Hash vars = {{"https", tt2::Value("caller")}, {"ENV_REQUEST_URI", tt2::Value("caller")},
                      {"mine", tt2::Value("kept")}};
    // The caller's https and ENV_REQUEST_URI lose against the environment, while mine is kept. The
    // URI is printed raw, so a template has to apply the html filter itself to turn <b> into
    // &lt;b&gt;.
    EXPECT_EQ(render_text("[% https %] [% ENV_REQUEST_URI %] [% ENV_REQUEST_URI | html %] [% mine %]", vars),
              "1 /reset?user=<b>&x=1 /reset?user=&lt;b&gt;&amp;x=1 kept");
    ::setenv("HTTPS", "off", 1);
    // Being set is not enough for HTTPS to count: "ON" gave 1 above, "off" gives 0.
    EXPECT_EQ(render_text("[% https %]"), "0");

    // Without an argument the hook gets App::appname, which is "orvane", and answers 65; the
    // argument 'x' takes the other branch and gives 1.
    Orvane::Template::Hooks::set({.required_strength = [](const std::string& app) { return app == "orvane" ? 65 : 1; }});
    EXPECT_EQ(render_text("[% get_required_password_strength() %] [% get_required_password_strength('x') %]"),
              "65 1");
    EXPECT_EQ(render_text("[% ORVANE.get_account_type() %]|[% ORVANE.OVVAR.cache_bust %]|[% locale.get_language_tag %]"),
              "||en");
    tt2::Hash offered = {
        {"_get_locale_tags_and_names", tt2::Value::callable([](const tt2::List&) {
             return tt2::Value::hash({{"en", tt2::Value("English")}, {"de", tt2::Value("Deutsch")}});
         })}};
    const std::string list = "[% FOREACH l IN display_locales() %][% l.tag %]=[% l.name %]:[% l.selected %] [% END %]";
    EXPECT_EQ(render_text(list, offered), "de=Deutsch: en=English:1 ");
    // With no choice given, en was the selected entry; naming de moves the 1 there, and the entry
    // not selected prints nothing.
    offered["_chosen_locale"] = tt2::Value("de");
    EXPECT_EQ(render_text(list, offered), "de=Deutsch:1 en=English: ");
}

TEST_F(TemplateTest, CompileCacheHitsMissesOnEditAndSurvivesDamage) {
    const std::string tmpl = TEMPLATES + "/page.tmpl";
    fx.write(tmpl, "first [% 1 + 1 %]");
    fx.set_mtime(tmpl, 1700000000);
    EXPECT_EQ(render("page.tmpl"), "first 2");

    // This engine renders nothing; it is asked for its compile directory. Below that directory the
    // compiled file repeats the template's full path on disk, followed by the extension.
    Unauthenticated probe;
    const std::string compiled = probe.compile_dir() + fx.path(tmpl) + std::string(Unauthenticated::COMPILED_EXTENSION);
    struct stat st {};
    ASSERT_EQ(::stat(compiled.c_str(), &st), 0) << compiled;
    EXPECT_EQ(st.st_mtim.tv_sec, 1700000000);  // the template's time, or the cache never hits
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No template tag is left, so the file holds a parsed form and not a copy of the source.
    EXPECT_EQ(read(compiled).find("[%"), std::string::npos);

    // The same time: the compiled form answers, even for changed text.
    fx.write(tmpl, "second [% 2 + 2 %]");
    fx.set_mtime(tmpl, 1700000000);
    EXPECT_EQ(render("page.tmpl"), "first 2");
    // An edit (a new time) is parsed again.
    fx.set_mtime(tmpl, 1700000100);
    // The text was already changed before the previous render; the new time alone brings it out,
    // so the cache goes by time and not by content.
    EXPECT_EQ(render("page.tmpl"), "second 4");
    // A damaged compiled file is parsed again and replaced.
    {
        std::ofstream(compiled, std::ios::trunc) << "{not json";
    }
    // Damaging the file also changed its time. Setting it back to the template's time makes the
    // cache accept the file at first, so it is the broken content that forces the new parse. The
    // root is cut off because fx adds it again.
    fx.set_mtime(compiled.substr(fx.root().size()), 1700000100);
    EXPECT_EQ(render("page.tmpl"), "second 4");
    // rfind with position 0 tests for a prefix: the header shows that the damaged file was written
    // anew.
    EXPECT_EQ(read(compiled).rfind("tt2-compiled\n", 0), 0u);
}

TEST_F(TemplateTest, LoginThemeFirstThenIncludePath) {
    fx.write(TEMPLATES + "/page.tmpl", "include path");
    EXPECT_EQ(render("page.tmpl"), "include path");
    EXPECT_EQ(render("page"), "include path");  // the default extension

    // From here each new file outranks the one before it, and the older files stay in place, so
    // the output shows which place is searched first.
    fx.write(LOGIN + "/page.tmpl", "common");
    EXPECT_EQ(render("page.tmpl"), "common");
    fx.write(LOGIN + "/lantern/page.tmpl", "theme");
    EXPECT_EQ(render("page.tmpl"), "theme");
    // The suffix is the application name from SetUp: "page" is tried as page_orvane.tmpl before
    // page.tmpl.
    fx.write(LOGIN + "/lantern/page_orvane.tmpl", "theme for the application");
    EXPECT_EQ(render("page"), "theme for the application");

    // INCLUDE inside a template goes the same way; the document root is last.
    fx.write(DOCROOT + "/footer.tmpl", "footer");
    fx.write(TEMPLATES + "/outer.tmpl", "[% INCLUDE footer.tmpl %]");
    EXPECT_EQ(render("outer.tmpl"), "footer");
    EXPECT_EQ(render("missing.tmpl").rfind("ERROR: file error", 0), 0u);
    EXPECT_EQ(render(""), "");
}

TEST_F(TemplateTest, Plugins) {
    EXPECT_EQ(render_text("[% USE JSON %][% JSON.stringify({b => '</script>', a => [1, 2]}) %]"),
              R"({"a":[1,2],"b":"\u003c/script>"})");
    EXPECT_EQ(render_text("[% USE JSON %][% JSON.canonical.stringify({z => 1, m => 2, a => 3}) %]"),
              R"({"a":3,"m":2,"z":1})");
    EXPECT_EQ(render_text("[% USE JSON %][% d = JSON.parse('{\"k\":[5]}') %][% d.k.0 %] [% l = ['<']; l.json_safe %]"),
              "5 [\"\\u003c\"]");
    // Query keys are sorted too, and a space becomes %20 rather than a plus sign.
    EXPECT_EQ(render_text("[% USE HTTP %][% HTTP.STATUS_CODES.404 %]|[% HTTP.make_query_string({b => 'x y', a => 1}) %]"),
              "Not Found|a=1&b=x%20y");
    EXPECT_EQ(Orvane::Template::Plugin::JSON::stringify({{"x", "<<"}}), R"({"x":"\u003c\u003c"})");
}

TEST_F(TemplateTest, LoginMessages) {
    std::string text = render_text("[% m = login_messages() %][% m.internal_error %]");
    EXPECT_EQ(text.find("http"), std::string::npos) << text;
    // Until now there was no contact and the message held no link; once this hook returns one, its
    // address appears in the same message.
    Orvane::Template::Hooks::set({.public_contact = [](const std::string&) {
        return std::optional<Orvane::Template::Hooks::PublicContact>({"Example Hosting", "https://help.example"});
    }});
    text = render_text("[% m = login_messages() %][% m.internal_error %]");
    EXPECT_NE(text.find("https://help.example"), std::string::npos) << text;
    // The code in the variables picks the message, and the provider and user names are filled into
    // it.
    text = render_text("[% m = login_messages() %][% m.msg_code %]",
                       {{"msg_code", tt2::Value("openid_no_user")},
                        {"openid_provider_display_name", tt2::Value("IdP")},
                        {"preferred_username", tt2::Value("sam")}});
    EXPECT_NE(text.find("sam"), std::string::npos) << text;
    EXPECT_NE(text.find("IdP"), std::string::npos) << text;
    // An unknown code gives empty text, not an error.
    EXPECT_EQ(render_text("[% m = login_messages() %][% m.msg_code %]", {{"msg_code", tt2::Value("nope")}}), "");
}

}  // namespace
