/*
 * Checks the URLs that carry a file's modification time as an /ovrev_N prefix, so that a changed
 * file gets a new address. A relative URL is first resolved against the current page, the file is
 * then looked up below the document root, and its time goes in front. Results are cached, so the
 * fixture clears the cache around each test and some tests clear it again after changing a file.
 * Helpers for minified and per-locale scripts are covered at the end.
 */
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "Orvane/App.hpp"
#include "Orvane/MagicRevision.hpp"
#include "tests/support/AccountsFixture.hpp"

namespace MR = Orvane::MagicRevision;
using orvane_test::AccountsFixture;

namespace {

const std::string BASE(MR::_ORVANE_BASE);

class MagicRevisionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("REQUEST_URI");
        Orvane::App::appname = "webmail";  // the panel binary's time does not count
        MR::cache_clear();
        // Each file has a different time, so the number in a result tells which file was found.
        fx.write(BASE + "/frontend/basic/app.js", "x");
        fx.set_mtime(BASE + "/frontend/basic/app.js", 1700000001);
        fx.write(BASE + "/frontend/basic/css/site.css", "x");
        fx.set_mtime(BASE + "/frontend/basic/css/site.css", 1700000002);
        fx.write(BASE + "/frontend/other/app.js", "x");
        fx.set_mtime(BASE + "/frontend/other/app.js", 1700000003);
        fx.write(BASE + "/logo.png", "x");
        fx.set_mtime(BASE + "/logo.png", 1700000004);
    }
    void TearDown() override {
        ::unsetenv("REQUEST_URI");
        MR::cache_clear();
        Orvane::App::appname.clear();
    }
    AccountsFixture fx;
};

TEST_F(MagicRevisionTest, AbsoluteRelativeAndParentPaths) {
    struct Row {
        const char* url;
        // URL of the page that holds the link. Its directory is what stands before the last slash,
        // so "/frontend/basic/" counts as a directory itself.
        const char* current;
        const char* expected;
    };
    // For "../other/app.js" on /frontend/basic/x.html the page name is dropped, ".." removes
    // basic, and /frontend/other/app.js gives the time 1700000003. The URL that starts with two
    // slashes gets no revision, but its trailing blanks are still removed.
    const Row rows[] = {
        {"/frontend/basic/app.js", "", "/ovrev_1700000001/frontend/basic/app.js"},
        {"app.js", "/frontend/basic/index.html", "/ovrev_1700000001/frontend/basic/app.js"},
        {"css/site.css", "/frontend/basic/", "/ovrev_1700000002/frontend/basic/css/site.css"},
        {"../other/app.js", "/frontend/basic/x.html", "/ovrev_1700000003/frontend/other/app.js"},
        {"/frontend/basic/../../logo.png", "", "/ovrev_1700000004/logo.png"},
        // The query string is kept, the session segment and a revision prefix
        // of the current URL are stripped.
        {"app.js?v=2", "/ovsess1234abcd/frontend/basic/page?x=1", "/ovrev_1700000001/frontend/basic/app.js?v=2"},
        {"app.js", "/ovrev_1699/frontend/basic/page", "/ovrev_1700000001/frontend/basic/app.js"},
        {"//frontend///basic/app.js  ", "", "//frontend///basic/app.js"},  // scheme-relative: unchanged
        // Unchanged: already prefixed, a scheme, only a slash.
        {"/ovrev_5/frontend/basic/app.js", "", "/ovrev_5/frontend/basic/app.js"},
        {"https://cdn.example/app.js", "", "https://cdn.example/app.js"},
        {"/", "", "/"},
        // No revision: a missing file, or a path that leaves the root.
        {"/frontend/basic/none.js", "", "/frontend/basic/none.js"},
        {"../../../../etc/passwd", "/frontend/basic/x", "../../../../etc/passwd"},
    };
    for (const auto& r : rows) EXPECT_EQ(MR::calculate_magic_url(r.url, r.current), r.expected) << r.url;
    // Same lookup, but a failure shows as an empty result, where calculate_magic_url returns the
    // URL as it was given.
    EXPECT_FALSE(MR::calculate_magic_url_or_nothing("/frontend/basic/none.js"));
    EXPECT_FALSE(MR::calculate_magic_url_or_nothing("../../../../etc/passwd", "/frontend/basic/x"));

    // REQUEST_URI is the default current URL.
    ::setenv("REQUEST_URI", "/frontend/other/page.html?q", 1);
    // Resolved against /frontend/other/; the query string of the page plays no part.
    EXPECT_EQ(MR::calculate_magic_url("app.js"), "/ovrev_1700000003/frontend/other/app.js");
}

TEST_F(MagicRevisionTest, RelativeUrlCachedPerDirectory) {
    EXPECT_EQ(MR::calculate_magic_url("app.js", "/frontend/basic/a"), "/ovrev_1700000001/frontend/basic/app.js");
    // The same relative text gives another file here, so a cache keyed by the URL alone would
    // return the wrong one.
    EXPECT_EQ(MR::calculate_magic_url("app.js", "/frontend/other/a"), "/ovrev_1700000003/frontend/other/app.js");
    // Cached: a new time shows only after cache_clear.
    fx.set_mtime(BASE + "/frontend/basic/app.js", 1700000009);
    // The file's time is now 1700000009, yet the old number is still returned.
    EXPECT_EQ(MR::calculate_magic_url("app.js", "/frontend/basic/a"), "/ovrev_1700000001/frontend/basic/app.js");
    MR::cache_clear();
    EXPECT_EQ(MR::calculate_magic_url("app.js", "/frontend/basic/a"), "/ovrev_1700000009/frontend/basic/app.js");
}

TEST_F(MagicRevisionTest, MarkerFileKeepsPlainUrlsForFilesInPlace) {
    fx.write(std::string(MR::USE_NON_MAGIC_URLS_FILE), "");
    // Cleared once more, so that nothing remembered from before the marker counts.
    MR::cache_clear();
    EXPECT_EQ(MR::calculate_magic_url("/frontend/basic/app.js"), "/frontend/basic/app.js");
    // The relative URL is still made absolute and keeps its query string; only the revision prefix
    // is left out.
    EXPECT_EQ(MR::calculate_magic_url("app.js?x", "/frontend/basic/"), "/frontend/basic/app.js?x");
}

TEST_F(MagicRevisionTest, PrefixesAndScriptVariants) {
    std::string text = "/ovrev_123/frontend/x.js";
    MR::strip_prefix(text);
    EXPECT_EQ(text, "/frontend/x.js");
    text = "/ovrev_/x";
    MR::strip_prefix(text);
    // Without digits after the underscore it is not a revision prefix, so the text stays.
    EXPECT_EQ(text, "/ovrev_/x");

    namespace JV = Orvane::JS::Variations;
    // The -min ending is removed from the directory as well as from the file name.
    EXPECT_EQ(JV::get_base_file("/frontend/basic/js2-min/app-min.js"), "/frontend/basic/js2/app.js");
    // The second argument replaces the .js extension once the _optimized ending is gone.
    EXPECT_EQ(JV::get_base_file("/x/app_optimized.js", ".debug.js"), "/x/app.debug.js");
    // The locale goes between the base name and the extension.
    EXPECT_EQ(JV::lex_filename_for("/frontend/basic/js2-min/app.min.js", "de"), "/frontend/basic/js2/app-de.js");
    auto lex = MR::calculate_lex("/frontend/basic/app.js", "locale=fr&x=1");
    ASSERT_TRUE(lex);
    EXPECT_EQ(lex->first, "fr");
    EXPECT_EQ(lex->second, "/frontend/basic/app-fr.js");
    // Only the script gets a per-locale file here; a style sheet does not, and a locale that
    // contains a path step is refused.
    EXPECT_FALSE(MR::calculate_lex("/frontend/basic/app.css", "locale=fr"));
    EXPECT_FALSE(MR::calculate_lex("/frontend/basic/app.js", "locale=../x"));

    // The lexicon's time counts for a per-locale script.
    fx.write("/var/orvane/locale/fr.cdb", "x");
    fx.set_mtime("/var/orvane/locale/fr.cdb", 1800000000);
    EXPECT_EQ(MR::get_magic_revision_lex_mtime("fr"), 1800000000);
    // The script itself dates from 1700000001; the later time of the lexicon is used, so a new
    // translation changes the URL too.
    EXPECT_EQ(MR::calculate_magic_url("/frontend/basic/app.js?locale=fr"),
              "/ovrev_1800000000/frontend/basic/app.js?locale=fr");

    // The application name selects the document root. TearDown clears the name again.
    Orvane::App::appname = "tbmanager";
    EXPECT_EQ(MR::get_docroot(), std::string(MR::_TBM_BASE));
}

}  // namespace
