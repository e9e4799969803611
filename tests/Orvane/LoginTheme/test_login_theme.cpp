/*
 * Checks how the login theme is chosen and how a login page is then found in the theme
 * directories. The inputs are environment variables, a settings file and files in the fixture's
 * tree. Because the choice, the cookies and the settings are cached, a test that changes an input
 * has to drop those caches before it asks again, which choose() does. The last test covers the
 * separate tables and lookups for application themes.
 */
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "Orvane/App.hpp"
#include "Orvane/Config/OvConfGuard.hpp"
#include "Orvane/Cookies.hpp"
#include "Orvane/LoginTheme.hpp"
#include "Orvane/Themes/Get.hpp"
#include "tests/support/AccountsFixture.hpp"

namespace LT = Orvane::LoginTheme;
using orvane_test::AccountsFixture;

namespace {

// The path as the tested code names it; fx.path() gives the matching real path where a test needs
// one.
const std::string LOGIN = std::string(LT::DOCROOT) + std::string(LT::LOGIN_THEME_DIR);

class LoginThemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Variables inherited from the shell would otherwise decide the theme. They are removed
        // before the caches are dropped, so no old value can be picked up again.
        for (const char* v : {"QUERY_STRING", "HTTP_COOKIE", "LOGIN_THEME"}) ::unsetenv(v);
        LT::_reset();
        Orvane::Cookies::get_cookie_hashref_recache();
        fx.write("/var/orvane/orvane.config", "");
        // A theme is chosen only if its directory exists, so these three are the valid choices in
        // the tests below.
        fx.mkdir(LOGIN + "/lantern");
        fx.mkdir(LOGIN + "/night");
        fx.mkdir(LOGIN + "/dawn");
    }
    void TearDown() override {
        for (const char* v : {"QUERY_STRING", "HTTP_COOKIE", "LOGIN_THEME"}) ::unsetenv(v);
        LT::_reset();
        Orvane::Cookies::get_cookie_hashref_recache();
        // Set by one of the tests and shared by the whole process.
        Orvane::App::appname.clear();
    }
    // Drops all three caches first, so a test can change a variable or the settings file several
    // times and see each change.
    std::string choose() {
        LT::_reset();
        Orvane::Cookies::get_cookie_hashref_recache();
        Orvane::Config::OvConfGuard::clearcache();
        return LT::get_login_theme();
    }
    // The settings file with its own time, so the settings cache sees the change.
    void settings(const std::string& text, int n) {
        fx.write("/var/orvane/orvane.config", text);
        // Two writes within one second could share a time. The callers pass 1, 3 and 5, which
        // gives each version a time of its own.
        fx.set_mtime("/var/orvane/orvane.config", 1700000000 + n);
    }
    AccountsFixture fx;
};

TEST_F(LoginThemeTest, PrecedenceQueryCookieSettingDefault) {
    EXPECT_EQ(choose(), "lantern");
    // The choice is also exported to the environment. It stays set during the next calls and does
    // not hold them back: the following one still returns dawn.
    EXPECT_EQ(std::string(std::getenv("LOGIN_THEME")), "lantern");

    settings("default_login_theme=dawn\n", 1);
    EXPECT_EQ(choose(), "dawn");
    ::setenv("HTTP_COOKIE", "login_theme=night", 1);
    EXPECT_EQ(choose(), "night");
    ::setenv("QUERY_STRING", "a=1&login_theme=%20lantern%20", 1);
    // The query value is decoded and trimmed, so "%20lantern%20" becomes "lantern" and beats the
    // cookie.
    EXPECT_EQ(choose(), "lantern");

    // A theme without a directory, or a refused name, falls through.
    ::setenv("QUERY_STRING", "login_theme=missing", 1);
    // No directory is called missing, so the cookie, still set to night, is next in line.
    EXPECT_EQ(choose(), "night");
    ::setenv("HTTP_COOKIE", "login_theme=..%2Fetc", 1);
    settings("default_login_theme=dawn\n", 3);
    // Query and cookie both fail now: one has no directory, the other decodes to "../etc".
    EXPECT_EQ(choose(), "dawn");
    settings("default_login_theme=gone\n", 5);
    // The last source fails as well, which leaves the built-in default.
    EXPECT_EQ(choose(), "lantern");
}

TEST_F(LoginThemeTest, EnvironmentThemeIsValidatedLikeACookie) {
    ::setenv("LOGIN_THEME", "night", 1);
    EXPECT_EQ(LT::get_env_login_theme(), std::optional<std::string>("night"));
    // In turn a parent step, a theme without a directory, a slash and an empty value.
    for (const char* bad : {"../../etc", "missing", "a/b", ""}) {
        ::setenv("LOGIN_THEME", bad, 1);
        EXPECT_FALSE(LT::get_env_login_theme()) << bad;
    }
}

// Needs no fixture, because only the form of the name is checked here: my-theme_2.1 passes without
// any such directory.
TEST(LoginThemeNames, Validation) {
    struct Row {
        const char* name;
        const char* expected;  // nullptr: refused
    };
    // Blanks around a name are trimmed, but one inside it is refused. Nothing is decoded at this
    // level, so "a%2fb" fails because of its percent sign.
    const Row rows[] = {
        {"lantern", "lantern"}, {" night\t", "night"}, {"my-theme_2.1", "my-theme_2.1"},
        {"..", nullptr},        {"a..b", nullptr},     {".", nullptr},
        {"a/b", nullptr},       {"a%2fb", nullptr},    {"<x>", nullptr},
        {"", nullptr},          {"two words", nullptr},
    };
    for (const auto& r : rows) {
        auto got = LT::normalize_and_validate_login_theme(r.name);
        if (r.expected)
            EXPECT_EQ(got, std::optional<std::string>(r.expected)) << r.name;
        else
            EXPECT_FALSE(got) << r.name;
    }
    // The query reader decodes before it validates: night%2Dsky becomes the valid night-sky, while
    // ..%2F..%2Fetc turns into "../../etc" and is refused.
    EXPECT_EQ(LT::get_query_login_theme("x=1&login_theme=night%2Dsky"), std::optional<std::string>("night-sky"));
    EXPECT_FALSE(LT::get_query_login_theme("login_theme=..%2F..%2Fetc"));
    EXPECT_FALSE(LT::get_query_login_theme("other=1"));
}

TEST_F(LoginThemeTest, CandidatesMostSpecificFirst) {
    // Ordered as the lookup tries them: the theme's directory before the shared one, and in each
    // the application's own page before the general one. urls below has the same order, so one
    // index serves both.
    const std::string files[] = {
        LOGIN + "/night/reset_orvane.html",
        LOGIN + "/night/reset.html",
        LOGIN + "/reset_orvane.html",
        LOGIN + "/reset.html",
    };
    for (const auto& f : files) fx.write(f, "x");
    LT::LookupArgs args{.docname = "reset", .docext = "html", .appname = "orvane", .logintheme = "night"};
    const std::string urls[] = {
        std::string(LT::LOGIN_THEME_DIR) + "/night/reset_orvane.html",
        std::string(LT::LOGIN_THEME_DIR) + "/night/reset.html",
        std::string(LT::LOGIN_THEME_DIR) + "/reset_orvane.html",
        std::string(LT::LOGIN_THEME_DIR) + "/reset.html",
    };
    // Each round must find the best file still present and then deletes it, so the next round
    // falls back one step. After four rounds nothing is left.
    for (std::size_t i = 0; i < 4; ++i) {
        auto found = LT::_get_login_url(args);
        ASSERT_TRUE(found) << i;
        EXPECT_EQ(found->first, urls[i]);
        EXPECT_EQ(LT::getloginfile(args), fx.path(files[i]));
        ::unlink(fx.path(files[i]).c_str());
    }
    EXPECT_FALSE(LT::_get_login_url(args));

    // Without an application its candidates are skipped; a trailing separator
    // of the name is dropped.
    fx.write(LOGIN + "/night/reset_orvane.html", "x");
    fx.write(LOGIN + "/night/reset.html", "x");
    args.appname.clear();
    args.docname = "reset_";
    // The application's page exists and would come first, but with an empty appname it is not
    // tried. "reset_" is looked up as "reset".
    EXPECT_EQ(LT::_get_login_url(args)->first, std::string(LT::LOGIN_THEME_DIR) + "/night/reset.html");
}

TEST_F(LoginThemeTest, SlashesAndParentStepsRefused) {
    fx.write(LOGIN + "/night/sub/page.html", "x");
    // This file really exists one level above the theme, so "../secret" fails below because the
    // name is refused and not because the file is absent.
    fx.write(LOGIN + "/secret.html", "x");
    LT::LookupArgs args{.docname = "sub/page", .docext = "html", .logintheme = "night"};
    EXPECT_FALSE(LT::_get_login_url(args));
    args.allow_slash_in_docname = true;
    EXPECT_TRUE(LT::_get_login_url(args));

    // ".." is refused in every part, slashes allowed or not.
    const LT::LookupArgs refused[] = {
        {.docname = "../secret", .docext = "html", .logintheme = "night", .allow_slash_in_docname = true},
        {.docname = "page", .docext = "html", .logintheme = "..", .allow_slash_in_docname = true},
        {.docname = "page", .docext = "./../html", .logintheme = "night", .allow_slash_in_docname = true},
        {.docname = "page", .docext = "html", .appname = "..", .logintheme = "night"},
        {.docname = "page", .docext = "html", .logintheme = "night/..", .allow_slash_in_docname = true},
    };
    // The parent step appears in turn in the document name, the theme, the extension, the
    // application name and the end of a theme path.
    for (const auto& a : refused) EXPECT_FALSE(LT::_get_login_url(a)) << a.docname << " " << a.logintheme;

    // get_login_url splits the extension and allows slashes in the name.
    Orvane::App::appname = "orvane";
    ::setenv("QUERY_STRING", "login_theme=night", 1);
    // Forgets an earlier choice, so that get_login_url takes the theme from the query string just
    // set.
    LT::_reset();
    EXPECT_EQ(LT::get_login_url("sub/page.html"), std::string(LT::LOGIN_THEME_DIR) + "/night/sub/page.html");
    EXPECT_FALSE(LT::get_login_url("../secret.html"));
}

TEST_F(LoginThemeTest, ThemesTables) {
    using namespace Orvane::Themes::Get;
    EXPECT_EQ(get_list(), (std::vector<std::string>{"lantern", "basic"}));
    // The function accepts a theme name as well as a yes-like word; in the rows below retro and y
    // are not usable either.
    EXPECT_TRUE(theme_has_reached_eol("retro"));
    EXPECT_TRUE(theme_has_reached_eol("Yes"));
    // Each application has its own theme directory and entry file: index.html for orvane and
    // index.tt for webmail.
    fx.write(std::string(ORVANE_THEMES_DIR) + "/custom/index.html", "x");
    fx.write(std::string(WEBMAIL_THEMES_DIR) + "/mailish/index.tt", "x");
    struct Row {
        const char* theme;
        int usable;
    };
    const Row rows[] = {{"", 0},        {"basic", 1},   {"custom", 1},    {"retro", 0},
                        {"y", 0},       {"../x", 0},    {"nothing", 0},   {"cus\ntom", 0}};
    // Refused are an empty name, a parent step, a line break, an unknown theme and the retired
    // ones.
    for (const auto& r : rows) EXPECT_EQ(is_usable_theme(r.theme), r.usable) << r.theme;
    EXPECT_EQ(get_theme_entry_url("custom", "orvane"), std::optional<std::string>("custom/index.html"));
    EXPECT_EQ(get_theme_entry_url("mailish", "webmail"), std::optional<std::string>("mailish/index.tt"));
    // The theme exists for webmail alone, so asking for it as another application finds nothing.
    EXPECT_FALSE(get_theme_entry_url("mailish", "orvane"));
    EXPECT_EQ(orvane_default_theme(), "basic");
}

}  // namespace
