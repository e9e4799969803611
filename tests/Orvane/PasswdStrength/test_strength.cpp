/*
 * Tests password ratings, the strength required per application and the lists of bad passwords.
 * Configuration and word lists are written through AccountsFixture, so a test controls what the
 * checks read. The words are cached in the process, so the cache is cleared around each test and
 * again after a list is rewritten. Settings are cached too and go through settings(), which drops
 * the old copies.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "Orvane/Config/OvConfGuard.hpp"
#include "Orvane/ConfigFiles.hpp"
#include "Orvane/Orvane.hpp"
#include "Orvane/PasswdStrength/Check.hpp"
#include "Orvane/Paths.hpp"
#include "tests/support/AccountsFixture.hpp"

namespace Check = Orvane::PasswdStrength::Check;
using orvane_test::AccountsFixture;

namespace {

class Strength : public ::testing::Test {
protected:
    AccountsFixture fx;

    Strength() {
        // Two words share the second line; "PASSWORD" is later rated as listed, so a line is split
        // at spaces and letter case is ignored.
        fx.write(Check::BAD_PASSWORD_LISTS[0], "letmein\nPassword  hunter2\n");
        fx.write(Check::BAD_PASSWORD_LISTS[1], "orvane\n");
        Check::_clear_bad_passwords();
    }
    ~Strength() override { Check::_clear_bad_passwords(); }

    // A tiny cracklib dictionary packed with the system's own tool.
    void pack_dictionary(const std::string& words) {
        fx.mkdir("/var/cache/cracklib", 0755);
        const std::string cmd = "cracklib-packer '" + fx.path(Check::CRACKLIB_DICT) + "' >/dev/null 2>&1";
        FILE* p = ::popen(cmd.c_str(), "w");
        ASSERT_NE(p, nullptr);
        std::fputs(words.c_str(), p);
        // pclose waits for the packer to exit, so the dictionary is complete before any password
        // is rated against it.
        ASSERT_EQ(::pclose(p), 0);
    }
    void settings(const std::string& text) {
        fx.write(Orvane::ConfigFiles::orvane_config_file, text);
        ::unlink(fx.path(Orvane::ConfigFiles::orvane_config_cache_file).c_str());
        // A setting can survive in the cache file and in memory, so both copies are dropped;
        // otherwise the next lookup could answer from the previous text.
        Orvane::Config::OvConfGuard::clearcache();
    }
};

struct Rated {
    const char* password;
    // For "Xk9#mQ2$vL", ten different characters out of 84 give 10 x log2(84), about 63.9 bits;
    // with 70 bits as the full 100, that is 91.
    int without_dictionary;
    // Either the same rating as without a dictionary or 1, where cracklib refuses the password.
    int with_dictionary;
};

// Ratings worked out by hand from the class weights and the entropy formula.
constexpr Rated RATINGS[] = {
    {"", 0, 0},
    {"abc", 1, 1},           // too short
    {"\xc3\xa9\xc3\xa9\xc3\xa9", 1, 1},  // three code points, six bytes
    {"letmein", 1, 1},       // on the bad-password list
    {"PASSWORD", 1, 1},      // listed in other letter case
    {"abcd", 13, 1},         // one different, three runs; 26 letters (a-f without a digit adds g-z)
    {"aaaa", 13, 1},
    {"ABCD", 13, 1},
    {"1234", 11, 1},         // 10 digits
    {"abc1", 15, 1},         // a-f with a digit: 16; cracklib refuses anything under six
    {"!!!!", 13, 1},         // symbols: 22
    {"~~~~", 9, 1},          // other symbols: 4
    {"    ", 6, 1},          // space: 1, only the runs count
    {"\xc3\xa9\xc3\xa9\xc3\xa9" "1", 23, 1},  // a character of no class marks every class
    {"lighthouse", 62, 1},   // a dictionary word
    {"Xk9#mQ2$vL", 91, 91},  // 84 characters, ten different
    {"Tr0ub4dor&3", 100, 100},  // over 70 bits
};

TEST_F(Strength, RatingsWithAndWithoutTheDictionary) {
    // This pass has to come first, because the fixture keeps the dictionary once it is packed.
    for (const auto& r : RATINGS)
        EXPECT_EQ(Check::get_password_strength(r.password), r.without_dictionary) << "no dictionary: " << r.password;
    pack_dictionary("lighthouse\nzebra\n");
    // Nothing is cleared between the passes, so the new dictionary must be noticed by the next
    // call.
    for (const auto& r : RATINGS)
        EXPECT_EQ(Check::get_password_strength(r.password), r.with_dictionary) << "dictionary: " << r.password;
}

TEST_F(Strength, RequiredStrengthPerApplication) {
    // An application's own setting wins over the general one, and with neither the answer is 0. An
    // empty application name gives 0 even when a general value is set. Only the leading digits
    // count, so "65abc" is 65.
    struct Case {
        const char* settings;
        const char* app;
        int required;
    } cases[] = {
        {"", "pop", 0},
        {"minpwstrength=50\n", "", 0},
        {"minpwstrength=50\n", "ftp", 50},
        {"minpwstrength=50\nminpwstrength_pop=70\n", "pop", 70},
        {"minpwstrength=50\nminpwstrength_pop=70\n", "mail", 70},  // mapped to its setting's name
        {"minpwstrength=50\nminpwstrength_pop=70\n", "ftp", 50},
        {"minpwstrength_ftp=\nminpwstrength=40\n", "ftp", 40},     // an empty setting is not set
        {"minpwstrength=65abc\n", "ftp", 65},
    };
    for (const auto& c : cases) {
        settings(c.settings);
        EXPECT_EQ(Check::get_required_strength(c.app), c.required) << c.settings << " / " << c.app;
    }

    settings("minpwstrength_pop=70\n");  // "lighthouse" rates 62 here
    EXPECT_TRUE(Check::check_password_strength("Tr0ub4dor&3", "pop"));
    EXPECT_FALSE(Check::check_password_strength("lighthouse", "pop"));
    // No setting applies to "ftp" here, so the requirement is 0 and even a rating of 1 passes.
    EXPECT_TRUE(Check::check_password_strength("abc", "ftp"));
    EXPECT_EQ(Check::verify_or_die(std::string("Tr0ub4dor&3"), "pop"), 1);
    try {
        Check::verify_or_die(std::string("lighthouse"), "pop");
        ADD_FAILURE() << "a weak password passed";
    } catch (const Orvane::Exception::PasswordIsTooWeak& e) {
        EXPECT_EQ(e.get("application"), "pop");
    }
    // A missing password and an empty application name are both reported as missing parameters,
    // before any rating matters.
    EXPECT_THROW(Check::verify_or_die(std::nullopt, "pop"), Orvane::Exception::MissingParameter);
    EXPECT_THROW(Check::verify_or_die(std::string("x"), ""), Orvane::Exception::MissingParameter);

    // Once the package root's settings map is in use, its values count.
    Orvane::CONF.data();
    Orvane::CONF.set("minpwstrength_pop", "95");
    EXPECT_EQ(Check::get_required_strength("pop"), 95);
    // Dropping the map also drops the 95 set in it, so the lookup returns to the 70 in the file.
    Orvane::CONF.untie();
    EXPECT_EQ(Check::get_required_strength("pop"), 70);
}

TEST_F(Strength, ValidStrengthAndOccurrences) {
    using json = nlohmann::json;
    // Empty and null count as 0. Text must be a whole number from 0 to 100; anything else gives no
    // value, which differs from a valid 0.
    struct Case {
        json value;
        std::optional<int> expected;
    } cases[] = {{1, 1}, {"100", 100}, {0, 0}, {"", 0}, {nullptr, 0}, {"0", 0},
                 {"101", std::nullopt}, {"abc", std::nullopt}, {"5.5", std::nullopt}, {-3, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(Check::valid_strength(c.value), c.expected) << c.value.dump();

    // "pass" occurs three times and "WORD" once in any letter case, and the empty string adds
    // nothing, which makes 4.
    EXPECT_EQ(Check::_count_case_insenstive_occurrences_in_string("PassPASSpass-word", {"pass", "WORD", ""}), 4u);
    EXPECT_EQ(Check::_count_case_insenstive_occurrences_in_string("abc", {"x"}), 0u);
}

TEST_F(Strength, ShippedWordListsAreReadFromTheInstallation) {
    const char* src = std::getenv("ORVANE_TEST_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    for (std::string_view list : Check::BAD_PASSWORD_LISTS) {
        // The slash stays at the front of the name, so it can be appended to the directory as it
        // is.
        const std::string name(list.substr(list.rfind('/')));
        std::ifstream in(std::string(src) + "/share/passwords" + name);
        ASSERT_TRUE(in) << name;
        std::stringstream text;
        text << in.rdbuf();
        fx.write(list, text.str());
    }
    // The constructor's small lists have just been overwritten, and clearing makes the next call
    // read the new ones.
    Check::_clear_bad_passwords();
    const auto& words = Check::get_bad_passwords_ref();
    EXPECT_GT(words.size(), 50u);
    for (const char* w : {"password", "qwerty", "123456", "orvane"})
        EXPECT_NE(std::find(words.begin(), words.end(), w), words.end()) << w;
    EXPECT_EQ(Check::get_password_strength("Password"), 1);
}

}  // namespace
