// Locale handles: the CDB lexicon store, the choice of the visitor's
// language, handle reuse, the reseller lexicon and exception texts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Orvane/Cookies.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Locale.hpp"
#include "Orvane/Locale/Utils.hpp"
#include "Orvane/Locale/Utils/Charmap.hpp"
#include "Orvane/Locale/Utils/Legacy.hpp"
#include "Orvane/Locale/Utils/SpecialCase.hpp"
#include "Orvane/Logger.hpp"
#include "Orvane/Paths.hpp"

namespace fs = std::filesystem;
namespace L = Orvane::Locale;
namespace LU = Orvane::Locale::Utils;
namespace X = Orvane::Exception;

namespace {

// Both SetUp and TearDown clear these, so neither the shell that runs the tests nor an earlier
// test can choose the language. TZ is not among them; a test that sets it has to unset it itself.
const char* const ENV[] = {"QUERY_STRING", "HTTP_COOKIE", "HTTP_ACCEPT_LANGUAGE", "ORVANE_SERVER_LOCALE", "REMOTE_USER"};

// Returns what a shell command prints on standard output. The exit status is dropped and a failed
// popen gives an empty string, so a missing tool shows up as a text mismatch. Callers must quote
// for the shell themselves.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// Each test gets its own temporary root with lexicons for de, fr and pt_br plus the reseller file
// res1.de.cdb. There is no en file, which lets tests tell the default language from an available
// one. The root, environment, inputs, handles, cookies and loggers are shared by the whole
// process, so they are reset both before and after a test.
class Locale : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/orvane-locale-XXXXXX";
        root = ::mkdtemp(tmpl);
        fs::create_directories(root + "/var/orvane/locale");
        fs::create_directories(root + "/var/orvane/logs");
        // The root has to be set before any lexicon is written, because create_cdb is given paths
        // without it.
        Orvane::Paths::set_root(root);
        // A logger of this root's log file.
        Orvane::Logger::clear_singleton_stash();
        Orvane::Debug::logger(nullptr);
        for (const char* v : ENV) ::unsetenv(v);
        L::_reset_for_tests();
        L::inputs() = L::Inputs{};
        // HTTP_COOKIE has just been unset; the parsed cookies are refreshed so that those of an
        // earlier test do not remain.
        Orvane::Cookies::get_cookie_hashref_recache();
        // Besides plain text, de holds a version, a bracket phrase for byte counts, an exception
        // text and an entry that calls a method lexicons may not use.
        write("de", {{"__VERSION", "3"},
                     {"Hello", "Hallo"},
                     {"[quant,_1,%s byte,%s bytes]", "[quant,_1,%s Byte,%s Bytes]"},
                     {"Invalid parameter.", "Ungültiger Parameter."},
                     {"Sneaky", "[set_context_html]"}});
        write("fr", {{"Hello", "Bonjour"}});
        write("pt_br", {{"Hello", "Olá"}});
        // The reseller name stands before the tag, so the file name is spelled out here instead of
        // going through write().
        ASSERT_TRUE(LU::create_cdb(db + "res1.de.cdb", {{"Hello", "Servus"}}));
    }
    void TearDown() override {
        L::_reset_for_tests();
        L::inputs() = L::Inputs{};
        for (const char* v : ENV) ::unsetenv(v);
        Orvane::Cookies::get_cookie_hashref_recache();
        Orvane::Logger::clear_singleton_stash();
        Orvane::Debug::logger(nullptr);
        Orvane::Paths::set_root("/");
        fs::remove_all(root);
    }
    // A failed ASSERT_TRUE leaves only this helper: the failure is recorded, but SetUp carries on.
    void write(const std::string& tag, const std::map<std::string, std::string>& entries) {
        ASSERT_TRUE(LU::create_cdb(db + LU::lexicon_file_name(tag), entries));
    }
    // A log file that does not exist yet reads as an empty string.
    std::string log_text() {
        std::ifstream in(root + "/var/orvane/logs/error_log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string root;
    // An absolute path as seen from inside the root. Library calls take it as it is; direct file
    // access in the tests puts root in front.
    const std::string db = "/var/orvane/locale/";
};

TEST_F(Locale, CdbLexiconWrittenAndReadBack) {
    const std::string file = root + db + "de.cdb";
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask includes the setuid, setgid and sticky bits, so the whole mode must be exactly
    // 0644.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    for (const auto& e : fs::directory_iterator(root + db))
        EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();  // no temporary file left
    // The independent reader agrees.
    EXPECT_EQ(run("cdb -q " + file + " Hello"), "Hallo");
    // The single quotes keep the brackets, spaces and percent signs of the key in one shell
    // argument.
    EXPECT_EQ(run("cdb -q " + file + " '[quant,_1,%s byte,%s bytes]'"), "[quant,_1,%s Byte,%s Bytes]");
    const std::string dump = run("cdb -d " + file);
    // The dump gives key and data lengths in bytes. "Ungültiger Parameter." has 21 characters, but
    // ü takes two bytes in UTF-8, hence 22.
    EXPECT_NE(dump.find("+18,22:Invalid parameter.->Ungültiger Parameter."), std::string::npos) << dump;

    LU::Lexicon lex;
    auto tie = LU::get_readonly_tie(db + "de.cdb", lex);
    ASSERT_TRUE(tie);
    EXPECT_EQ(lex.get("Hello"), "Hallo");
    EXPECT_EQ(lex.get("Nope"), std::nullopt);
    // Named tables go before or after the file.
    tie->add_lookup_override_hash("o", {{"Hello", "Moin"}});
    // The fallback also holds Hello, to show that it ranks below the file: once the override "o"
    // is deleted, the answer is "Hallo" and not "x".
    tie->add_lookup_fallback_hash("f", {{"Hello", "x"}, {"Extra", "Dazu"}});
    EXPECT_EQ(lex.get("Hello"), "Moin");
    EXPECT_EQ(lex.get("Extra"), "Dazu");
    EXPECT_TRUE(tie->del_lookup_hash("o"));
    EXPECT_EQ(lex.get("Hello"), "Hallo");

    std::string version, encoding;
    LU::Lexicon other;
    // The version comes from the __VERSION entry. The de entries name no encoding, so utf-8 is
    // what a lexicon without one reports.
    EXPECT_EQ(LU::init_lexicon("de", other, &version, &encoding), db + "de.cdb");
    EXPECT_EQ(version, "3");
    EXPECT_EQ(encoding, "utf-8");

    // An empty path is a plain false, while a directory that does not exist is an exception.
    EXPECT_FALSE(LU::create_cdb("", {}));
    EXPECT_THROW(LU::create_cdb("/var/orvane/nodir/x.cdb", {}), X::IO::FileCreateError);
    EXPECT_THROW(LU::get_writable_tie(), X::Unsupported);
}

TEST_F(Locale, DamagedOrMissingLexiconStaysDetached) {
    // Long enough for the 2048-byte CDB header, but every table position in it reads as
    // 0x7a7a7a7a, far beyond the 4096 bytes of the file.
    std::ofstream(root + db + "xx.cdb") << std::string(4096, 'z');
    LU::Lexicon lex;
    EXPECT_FALSE(LU::get_readonly_tie(db + "xx.cdb", lex));
    EXPECT_EQ(lex.backing(), nullptr);
    EXPECT_FALSE(LU::get_readonly_tie(db + "none.cdb", lex));
    EXPECT_FALSE(LU::get_readonly_tie("", lex));
    const std::string log = log_text();
    // Counts the occurrences of a text in the log, so the checks below also fail when a message is
    // written twice.
    auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (auto pos = log.find(what); pos != std::string::npos; pos = log.find(what, pos + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("xx.cdb” cannot be read"), 1u) << log;
    EXPECT_EQ(count("none.cdb” does not exist"), 1u) << log;
    // A tag that is no tag never reaches the file system.
    EXPECT_EQ(LU::init_lexicon("../locale/de", lex), std::nullopt);
    // res1.de.cdb does exist, so the refusal comes from the form of the tag and not from a missing
    // file.
    EXPECT_EQ(LU::init_lexicon("res1.de", lex), std::nullopt);
}

TEST_F(Locale, ResellerLexiconPreferred) {
    // The three differ only in the reseller passed to init_package: one with its own de file, one
    // without, and one whose name is a path. The last two end up with the general de.cdb.
    LU::PackageLexicon with, without, bad;
    with.tag = without.tag = bad.tag = "de";
    LU::init_package(with, "res1");
    LU::init_package(without, "res2");
    LU::init_package(bad, "../res1");
    EXPECT_EQ(with.cdb_file_path, db + "res1.de.cdb");
    EXPECT_EQ(with.lexicon->get("Hello"), "Servus");
    EXPECT_EQ(without.cdb_file_path, db + "de.cdb");
    EXPECT_EQ(bad.cdb_file_path, db + "de.cdb");
    // A second call does not open the file again.
    ::unlink((root + db + "res1.de.cdb").c_str());
    // With the reseller file gone, opening again would fall back to de.cdb and "Hallo"; "Servus"
    // shows that the loaded lexicon was kept.
    LU::init_package(with, "res1");
    EXPECT_EQ(with.lexicon->get("Hello"), "Servus");

    // Through the handles: the account's reseller is its owner.
    ASSERT_TRUE(LU::create_cdb(db + "res1.de.cdb", {{"Hello", "Servus"}}));
    // The fields are the user, the owner, the LOCALE value and the old-style LANG value.
    L::inputs().account_data = [] { return L::AccountData{"bob", "res1", "de", ""}; };
    EXPECT_EQ(L::get_handle()->maketext("Hello"), "Servus");
    EXPECT_EQ(L::get_handle()->get_cdb_file_path(), db + "res1.de.cdb");
}

TEST_F(Locale, VisitorLocaleChoice) {
    struct Row {
        const char* name;
        const char* query;
        const char* cookie;
        const char* accept;
        const char* server;  // server locale file
        const char* want;
    };
    // A source counts only if it yields usable tags: "..%2Fde" decodes to a path and is dropped,
    // so Accept-Language decides. Within that header the weight beats the position, so fr at 0.9
    // wins over pt-BR at 0.5. In the "xx, yy" row the visitor did send tags, so the answer is the
    // default en and not the server's fr.
    const Row rows[] = {
        {"query first", "a=1&locale=fr", "session_locale=de", "de", "", "fr"},
        {"then the cookie", "", "session_locale=de", "fr", "", "de"},
        {"then Accept-Language", "", "", "xx, pt-BR;q=0.5, fr;q=0.9", "", "fr"},
        {"invalid tags dropped", "locale=..%2Fde", "session_locale=../de", "de", "", "de"},
        {"none available: the default", "", "", "xx, yy", "fr", "en"},
        {"en-us means en", "", "", "en-US, de", "", "en"},
        {"nothing sent: the server's", "", "", "", "pt_br", "pt_br"},
        {"server's not available: the default", "", "", "", "zz", "en"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Handles are kept between calls; without this a row could get the handle of the row
        // before it.
        L::_reset_for_tests();
        ::setenv("QUERY_STRING", r.query, 1);
        ::setenv("HTTP_COOKIE", r.cookie, 1);
        ::setenv("HTTP_ACCEPT_LANGUAGE", r.accept, 1);
        // Opening the stream truncates the file, so nothing of the previous row is left. The
        // newline at the end must not become part of the tag.
        std::ofstream(root + "/var/orvane/server_locale") << r.server << "\n";
        Orvane::Cookies::get_cookie_hashref_recache();
        auto h = LU::SpecialCase::get_unauthenticated_user_handle();
        ASSERT_TRUE(h);
        EXPECT_EQ(h->get_language_tag(), r.want);
        // Choosing the visitor's handle also makes it the current one that lh() returns.
        EXPECT_EQ(L::lh(), h);
    }
}

TEST_F(Locale, AccountAndServerLocaleOnlyWithoutVisitorTags) {
    L::inputs().account_data = [] { return L::AccountData{"bob", "", "fr", ""}; };
    EXPECT_EQ(L::choose_tags({}), std::vector<std::string>{"fr"});
    EXPECT_EQ(L::choose_tags({"de"}), std::vector<std::string>{"de"});
    // A visitor tag without a lexicon leads to the default, not back to the account's fr.
    EXPECT_EQ(L::choose_tags({"xx"}), std::vector<std::string>{"en"});
    // The old-style LANG of an account without LOCALE.
    L::inputs().account_data = [] { return L::AccountData{"bob", "", "", "german"}; };
    EXPECT_EQ(L::choose_tags({}), std::vector<std::string>{"de"});
    // ORVANE_SERVER_LOCALE must look like a tag.
    L::inputs().account_data = nullptr;
    ::setenv("ORVANE_SERVER_LOCALE", "fr", 1);
    EXPECT_EQ(L::choose_tags({}), std::vector<std::string>{"fr"});
    ::setenv("ORVANE_SERVER_LOCALE", "../fr", 1);
    // A malformed value is treated as no server locale and gives an empty string.
    EXPECT_EQ(L::get_server_locale(), "");
    // The malformed variable is still set here, and it does not keep this setting from being used.
    L::inputs().server_setting = [](std::string_view key) -> std::optional<std::string> {
        if (key == "orvane_locale") return "pt_br";
        return std::nullopt;
    };
    EXPECT_EQ(L::get_locale_for_user_orvane(), "pt_br");
    // The mapping does not depend on installed lexicons: es is returned although no es file
    // exists. New-style tags such as de pass through unchanged.
    EXPECT_EQ(LU::Legacy::map_any_old_style_to_new_style({"English", "spanish-utf8", "de"}),
              (std::vector<std::string>{"en", "es", "de"}));
}

TEST_F(Locale, PanelApplicationsUseTheLoggedInAccount) {
    fs::create_directories(root + "/var/orvane/users");
    std::ofstream(root + "/var/orvane/users/bob") << "LOCALE=fr\nOWNER=res1\n";
    std::ofstream(root + "/var/orvane/users/ann") << "LANG=german\n";
    // The default inputs replace the empty ones of SetUp, so that account data comes from the user
    // files written above.
    L::inputs() = L::default_inputs();
    L::inputs().appname = [] { return std::string("orvane"); };
    ::setenv("REMOTE_USER", "bob", 1);
    EXPECT_EQ(L::choose_tags({}), std::vector<std::string>{"fr"});
    ::setenv("REMOTE_USER", "ann", 1);  // no LOCALE: the old-style LANG
    EXPECT_EQ(L::choose_tags({}), std::vector<std::string>{"de"});
    ::setenv("REMOTE_USER", "root", 1);
    // There is no user file for root, so nothing names a language and the default remains.
    EXPECT_EQ(L::choose_tags({}), std::vector<std::string>{"en"});
    // The same user gave fr under the application name orvane; under this name REMOTE_USER does
    // not select an account.
    L::inputs().appname = [] { return std::string("acctrevive"); };
    ::setenv("REMOTE_USER", "bob", 1);
    EXPECT_EQ(L::choose_tags({}), std::vector<std::string>{"en"});
}

TEST_F(Locale, UserLocaleIsReadAndSavedOnlyForAnAvailableTag) {
    fs::create_directories(root + "/var/orvane/users");
    // The lines around LOCALE are there to show that saving replaces one value and keeps the other
    // lines and their order.
    std::ofstream(root + "/var/orvane/users/bob") << "OWNER=res1\nLOCALE=fr\nDNS=example.com\n";
    L::inputs() = L::default_inputs();
    L::inputs().account_data = [] { return L::AccountData{"bob", "res1", "fr", ""}; };
    auto en = L::get_handle({"en"});
    // en is missing because it has no file, and the reseller's res1.de.cdb does not count as a
    // locale of its own.
    EXPECT_EQ(en->get_locales(), (std::vector<std::string>{"de", "fr", "pt_br"}));
    EXPECT_EQ(en->get_user_locale(), "fr");
    EXPECT_EQ(en->get_user_locale_name(), "French");
    EXPECT_EQ(en->api2("get_user_locale"), (nlohmann::json{{"locale", "fr"}}));

    en->set_user_locale("de");
    std::ifstream in(root + "/var/orvane/users/bob");
    std::stringstream saved;
    saved << in.rdbuf();
    // The file is compared directly, because the account_data callback above goes on answering fr
    // after the save.
    EXPECT_EQ(saved.str(), "OWNER=res1\nLOCALE=de\nDNS=example.com\n");
    // A refused tag must throw before anything is written; the comparison below confirms that the
    // file is unchanged.
    for (const char* bad : {"xx", "../de", ""}) EXPECT_THROW(en->set_user_locale(bad), X::InvalidParameter) << bad;
    std::ifstream again(root + "/var/orvane/users/bob");
    std::stringstream unchanged;
    unchanged << again.rdbuf();
    EXPECT_EQ(unchanged.str(), saved.str());

    // xx has no lexicon, so the user's locale is reported as the default.
    L::inputs().account_data = [] { return L::AccountData{"bob", "", "xx", ""}; };
    EXPECT_EQ(en->get_user_locale(), "en");
    L::inputs().account_data = nullptr;
    ::setenv("ORVANE_SERVER_LOCALE", "pt_br", 1);
    EXPECT_EQ(en->get_user_locale(), "pt_br");
    EXPECT_THROW(en->set_user_locale("de"), X::Generic);  // no account to save it for
}

TEST_F(Locale, PanelFormattingAndLookups) {
    L::inputs().account_data = [] { return L::AccountData{"bob", "res1", "de", ""}; };
    // Called for its effect and not its result: the account it reads names the reseller res1.
    L::choose_tags({});
    EXPECT_EQ(L::orvane_get_lex_path("de"), "/var/orvane/locale/res1.de.cdb");  // the reseller's file exists
    // The tag is lowercased, and as there is no res1.fr.cdb the general file is named.
    EXPECT_EQ(L::orvane_get_lex_path("FR"), "/var/orvane/locale/fr.cdb");
    EXPECT_EQ(L::orvane_get_lex_path("../de"), std::nullopt);
    // The encoding and the modifier are cut off. pt_BR keeps its region because pt_br is a locale
    // here, while de-de and en_US are reduced to the language.
    const std::vector<std::pair<std::string, std::optional<std::string>>> names = {
        {"pt_BR.UTF-8", "pt_br"}, {"de-de", "de"}, {"en_US@euro", "en"}, {"xx_YY", std::nullopt}, {"", std::nullopt}};
    for (const auto& [name, tag] : names) EXPECT_EQ(L::orvane_get_3rdparty_lang(name), tag) << name;
    EXPECT_EQ(L::orvane_get_3rdparty_list().at("ja_JP"), "ja");

    auto en = L::get_handle({"en"});
    const auto menu = en->get_locale_menu_arrayref();
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_TRUE(std::is_sorted(menu.begin(), menu.end(), [](const auto& a, const auto& b) { return a.name < b.name; }));
    // The order is by displayed name and not by tag: French comes before German, although de sorts
    // before fr.
    EXPECT_EQ(menu[0], (L::Handle::MenuEntry{"fr", "French"}));
    const auto missing = en->get_non_existent_locale_menu_arrayref();
    const auto has = [&](std::string_view tag) {
        return std::any_of(missing.begin(), missing.end(), [&](const auto& e) { return e.tag == tag; });
    };
    EXPECT_TRUE(has("ja"));
    EXPECT_FALSE(has("de"));

    ::setenv("TZ", "Asia/Tokyo", 1);
    // Tokyo is nine hours ahead of UTC, so epoch 0 falls on 09:00 of the same day.
    EXPECT_EQ(en->local_datetime(0, "yyyy-MM-dd HH:mm"), "1970-01-01 09:00");
    ::unsetenv("TZ");
    // The repeated 86400, one day after the epoch, yields a single entry.
    EXPECT_EQ(en->get_lookup_hash_of_multi_epoch_datetime({86400, 0, 86400}, "yyyy-MM-dd"),
              (std::map<std::int64_t, std::string>{{0, "1970-01-01"}, {86400, "1970-01-02"}}));

    // The next three checks render the same kind of error text per context: a span in HTML, the
    // bare word in plain text, and bold red followed by a reset in ANSI.
    EXPECT_EQ(en->maketext_html_context(Orvane::CPAN::Locale::Maketext::Phrase::trusted("[output,orvane_error,_1]"), {"bad"}),
              "<span class=\"error\">bad</span>");
    EXPECT_EQ(en->maketext_plain_context(Orvane::CPAN::Locale::Maketext::Phrase::trusted("[output_orvane_error,bad]")), "bad");
    EXPECT_EQ(en->maketext_ansi_context(Orvane::CPAN::Locale::Maketext::Phrase::trusted("[output_orvane_error,bad]")),
              "\x1b[1;31mbad\x1b[0m");

    // Each answer is an object with one named value. The handle is English, yet get_user_locale
    // answers de, because it goes by the account and not by the handle.
    const std::vector<std::tuple<std::string, nlohmann::json, nlohmann::json>> calls = {
        {"numf", {{"number", 1234.5}, {"max_decimal_places", 1}}, {{"numf", "1,234.5"}}},
        {"get_encoding", nlohmann::json::object(), {{"encoding", "utf-8"}}},
        {"get_html_dir_attr", nlohmann::json::object(), {{"dir", "ltr"}}},
        {"get_locale_name", {{"locale", "fr"}}, {{"name", "French"}}},
        {"get_user_locale", nlohmann::json::object(), {{"locale", "de"}}},
        {"get_user_locale_name", nlohmann::json::object(), {{"name", "German"}}},
    };
    for (const auto& [name, args, answer] : calls) EXPECT_EQ(en->api2(name, args), answer) << name;
    EXPECT_EQ(en->api2_numf({{"number", 2}}), (nlohmann::json{{"numf", "2"}}));
    // set_user_locale and maketext are methods of the handle, but api2 does not pass every method
    // name on.
    for (const char* refused : {"set_user_locale", "maketext", ""}) EXPECT_THROW(en->api2(refused), X::InvalidParameter);
}

TEST_F(Locale, HandlesAreKeptPerTagList) {
    auto de = L::get_handle({"de"});
    EXPECT_EQ(L::get_handle({"de"}), de);
    // The first call made the handle and the second reused it, hence 1.
    EXPECT_EQ(de->singleton_reused(), 1);
    EXPECT_EQ(L::get_handle({"xx", "de"}), de);  // the same tags after the choice
    auto de_fr = L::get_handle({"de", "fr"});
    auto fr_de = L::get_handle({"fr", "de"});
    // The order of the tags is part of what identifies a handle, since the first tag decides which
    // translation is preferred.
    EXPECT_NE(de_fr, fr_de);
    EXPECT_EQ(fr_de->maketext("Hello"), "Bonjour");
    EXPECT_NE(L::get_non_singleton_handle({"de"}), de);
    EXPECT_EQ(L::get_handle({"i-default"})->get_language_tag(), "en");
    EXPECT_TRUE(L::orvane_is_valid_locale("pt_br"));
    EXPECT_FALSE(L::orvane_is_valid_locale("res1"));
    // The list is built from lexicon files, so en is absent, and res1.de.cdb adds neither res1 nor
    // a second de.
    EXPECT_EQ(L::list_available_locales(), (std::vector<std::string>{"de", "fr", "pt_br"}));
}

TEST_F(Locale, TranslatesAndFormats) {
    auto de = L::get_handle({"de"});
    de->set_context_plain();
    EXPECT_EQ(de->maketext("Hello"), "Hallo");
    // A phrase without an entry serves as its own text, and its placeholders are still filled in.
    EXPECT_EQ(de->makevar("Not translated [_1].", {7}), "Not translated 7.");
    // Depends on the quant entry written in SetUp: 100 takes the second, plural form.
    EXPECT_EQ(de->format_bytes(100), "100 Bytes");
    EXPECT_EQ(de->numf(1234.5), "1.234,5");
    // makethis_base formats the phrase itself and skips the translation that maketext would find.
    EXPECT_EQ(de->makethis_base("Hello"), "Hello");
    EXPECT_EQ(de->text("Hello"), "Hallo");
    // Only formatting methods may be called, even from a lexicon.
    EXPECT_THROW(de->maketext("Sneaky"), Orvane::CPAN::Locale::Maketext::CompileError);
    EXPECT_THROW(de->maketext("[get_handle,x]"), Orvane::CPAN::Locale::Maketext::CompileError);
}

TEST_F(Locale, LexiconTablesNamesAndAssets) {
    auto de = L::get_handle({"de"});
    de->append_to_lexicons({{"de", {{"Added", "Hinzugefügt"}}}});
    EXPECT_EQ(de->maketext("Added"), "Hinzugefügt");
    // Named tables go to the compiled lexicon's reader.
    EXPECT_EQ(de->add_lexicon_override_hash("", "t", {{"Hello", "Moin"}}), true);
    EXPECT_EQ(de->maketext("Hello"), "Moin");
    // The table was added under an empty tag; "*" reaches it as well.
    EXPECT_EQ(de->del_lexicon_hash("*", "t"), true);
    EXPECT_EQ(de->maketext("Hello"), "Hallo");
    EXPECT_EQ(de->add_lexicon_fallback_hash("fr", "t", {{"x", "y"}}), std::nullopt);  // the base class has no file

    const auto names = de->lang_names_hashref();
    EXPECT_EQ(names.names.at("fr"), "Französisch");
    EXPECT_EQ(names.native.at("fr"), "français");
    EXPECT_EQ(names.orientation.at("pt_br"), "left-to-right");
    EXPECT_TRUE(names.names.count("en"));
    // Only tags with a lexicon count: xx and it are dropped, and the default en is added without
    // being asked for.
    const auto loadable = de->loadable_lang_names_hashref({"fr", "xx", "it"});
    EXPECT_EQ(loadable.names.size(), 2u);  // fr and the default tag
    EXPECT_TRUE(loadable.names.count("fr"));

    fs::create_directories(root + "/usr/local/orvane/share/js");
    // Creating the stream is enough to leave an empty file, and only its existence matters here.
    std::ofstream(root + "/usr/local/orvane/share/js/pt.js");
    auto pt = L::get_handle({"pt_br"});
    // No pt_br.js exists, so the language without its region is tried. The first pattern is where
    // to look, the second is the form of the answer.
    EXPECT_EQ(pt->get_asset_file("/usr/local/orvane/share/js/%s.js", "js/%s.js"), "js/pt.js");
    EXPECT_EQ(pt->get_asset_dir("/usr/local/orvane/share/%s", "%s"), std::nullopt);
}

TEST_F(Locale, ExceptionTextsInTheVisitorsLanguage) {
    ::setenv("HTTP_ACCEPT_LANGUAGE", "de", 1);
    // The returned handle is not needed; the call makes German the current language, which the
    // exception text then uses.
    LU::SpecialCase::get_unauthenticated_user_handle();
    X::InvalidParameter e;
    EXPECT_EQ(e.to_string_no_id(), "Ungültiger Parameter.");
    EXPECT_EQ(e.to_en_string_no_id(), "Invalid parameter.");
}

TEST_F(Locale, ReentrantHandleCreation) {
    // Once re-entered: a warning, and both calls get a handle.
    int depth = 0;
    // The callback runs while a handle is being made. Its first run starts another handle, whose
    // own run of the callback sees depth 1 and returns.
    L::inputs().account_data = [&]() -> std::optional<L::AccountData> {
        if (depth++ == 0) {
            EXPECT_TRUE(L::get_non_singleton_handle({"fr"}));
        }
        return std::nullopt;
    };
    EXPECT_TRUE(L::get_non_singleton_handle({"de"}));
    EXPECT_NE(log_text().find("while one is being made"), std::string::npos);
    // Twice: refused.
    depth = 0;
    // Runs 0 and 1 each start another handle, so a third creation begins inside the second and is
    // refused.
    L::inputs().account_data = [&]() -> std::optional<L::AccountData> {
        if (depth++ < 2) L::get_non_singleton_handle({"fr"});
        return std::nullopt;
    };
    EXPECT_THROW(L::get_non_singleton_handle({"de"}), X::Generic);
    L::inputs().account_data = nullptr;
    // The exception must not leave the creation marked as still running, or this ordinary call
    // would be refused too.
    EXPECT_TRUE(L::get_non_singleton_handle({"de"}));
}

TEST_F(Locale, ShippedLexiconsAreCompiledByTheBuild) {
    const char* bin = std::getenv("ORVANE_TEST_BINARY_DIR");
    // The variable names the build tree; without it there are no compiled lexicons to check, so
    // the test is skipped.
    if (!bin) GTEST_SKIP() << "ORVANE_TEST_BINARY_DIR not set";
    const std::string built = std::string(bin) + "/share/locale/";
    for (const char* tag : {"en", "de", "fr"}) fs::copy_file(built + tag + ".cdb", root + db + tag + ".cdb",
                                                              fs::copy_options::overwrite_existing);
    L::_reset_for_tests();
    auto de = L::get_handle({"de"});
    EXPECT_EQ(de->maketext("The operation timed out after [_1] seconds.", {5}),
              "Der Vorgang wurde nach 5 Sekunden abgebrochen.");
    auto fr = L::get_handle({"fr"});
    // The fr lexicon from SetUp has no entry for byte counts, so the French singular can only come
    // from the built file.
    EXPECT_EQ(fr->format_bytes(1), "1 octet");
}

TEST_F(Locale, Charmaps) {
    const std::string dir = root + "/usr/share/i18n/charmaps/";
    fs::create_directories(dir);
    // CP1252 and ISO-8859-1 exercise aliases, .hidden and the README below are files that name no
    // charmap.
    for (const char* n : {"UTF-8", "CP1252", "ISO-8859-1", "BRF", "KOI8-R", ".hidden"}) std::ofstream(dir + n + ".gz");
    std::ofstream(dir + "README");
    LU::Charmap::_reset();
    const auto with_iconv = LU::Charmap::get_charmaps();
    EXPECT_TRUE(std::is_sorted(with_iconv.begin(), with_iconv.end()));
    // In a sorted list equal names are neighbours, so this finds any duplicate.
    EXPECT_EQ(std::adjacent_find(with_iconv.begin(), with_iconv.end()), with_iconv.end());
    for (const auto& excluded : LU::Charmap::iconv_exclusions())
        EXPECT_EQ(std::count(with_iconv.begin(), with_iconv.end(), excluded), 0) << excluded;
    EXPECT_EQ(std::count(with_iconv.begin(), with_iconv.end(), "cp1252"), 0);  // an alias
    EXPECT_EQ(std::count(with_iconv.begin(), with_iconv.end(), "windows-1252"), 1);
    EXPECT_EQ(std::count(with_iconv.begin(), with_iconv.end(), "koi8-r"), 1);
    const auto all = LU::Charmap::get_charmap_list();
    EXPECT_EQ(std::count(all.begin(), all.end(), "brf"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "cp1252"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "hidden"), 0);
    // One unknown option is enough to refuse the call, even beside a valid one.
    EXPECT_THROW(LU::Charmap::get_charmaps({{"iconv", 1}, {"bogus", 1}}), X::InvalidParameter);
    // The links are only checked when running as root.
    if (::geteuid() == 0) {
        EXPECT_TRUE(LU::Charmap::make_symlinks());
        // The target is relative to the directory, so it does not contain the temporary root.
        EXPECT_EQ(fs::read_symlink(dir + "WINDOWS-1252.gz"), "CP1252.gz");
        EXPECT_FALSE(fs::exists(dir + "IBM437.gz"));  // neither name exists
    }
}

}  // namespace
