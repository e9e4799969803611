/*
 * Checks the rules for usernames, virtual usernames, mail addresses, booleans and file names,
 * mostly through tables of accepted and refused input. Username answers depend on files of the
 * installation, so those tests first build an AccountsFixture and write markers, aliases or
 * sudoers files into it. Where an unreadable file matters, the question is asked through run_as
 * under an ordinary uid, since root would read it regardless of its mode.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Orvane/Validate/Boolean.hpp"
#include "Orvane/Validate/EmailLocalPart.hpp"
#include "Orvane/Validate/EmailRFC.hpp"
#include "Orvane/Validate/Errors.hpp"
#include "Orvane/Validate/FilesystemNodeName.hpp"
#include "Orvane/Validate/Username.hpp"
#include "Orvane/Validate/VirtualUsername.hpp"
#include "tests/support/AccountsFixture.hpp"

namespace U = Orvane::Validate::Username;
namespace V = Orvane::Validate::VirtualUsername;
using orvane_test::AccountsFixture;

TEST(ValidateUsername, Rules) {
    // Needed before the first question, because the rules look for marker files that the fixture
    // supplies.
    AccountsFixture fx;
    struct Row {
        std::string name;
        bool valid;
        bool strict;
    };
    // The strict rule accepts a subset of the plain one: it also refuses "." and "_". The limit of
    // 16 is one first letter plus the {0,15} of the pattern below.
    const Row rows[] = {
        {"bob", true, true},
        {std::string(16, 'a'), true, true},
        {std::string(17, 'a'), false, false},
        {"bob\n", false, false},
        {"\nbob", false, false},
        {"Bob", false, false},
        {"1bob", false, false},
        {"bob.smith", true, false},
        {"bob_s", true, false},
        {"", false, false},
        {"b:b", false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(U::is_valid(r.name), r.valid);
        EXPECT_EQ(U::is_strictly_valid(r.name), r.strict);
    }
    // System accounts may have longer names: 31 characters pass and 32 do not.
    EXPECT_TRUE(U::is_valid_system_username(std::string(31, 'a')));
    EXPECT_FALSE(U::is_valid_system_username(std::string(32, 'a')));
    EXPECT_EQ(U::get_regexp_str(), "^[a-z][a-z0-9._-]{0,15}$");
    EXPECT_THROW(U::validate_or_die("Bad"), Orvane::Validate::InvalidUsername);

    // The installation can allow leading digits.
    fx.write(U::Mode::LEADING_DIGITS_MARKER, "");
    // The mode was already looked up by the rows above, so the remembered answer must be dropped
    // before the new marker can count.
    U::Mode::_clear_cache();
    EXPECT_TRUE(U::is_valid("1bob"));
    // Spaces, "-" and "!" are dropped and the case is lowered. The leading 1 stays only because
    // digits are now allowed there.
    EXPECT_EQ(U::scrub(" 1-Bob!x "), "1bobx");
    fx.write("/var/orvane/transfer_in_progress", "");
    // During a transfer the strict pattern is as wide as the plain one, so names that it refuses
    // otherwise can come across.
    EXPECT_EQ(U::get_strict_regexp_str(), "^[a-z0-9][a-z0-9._-]{0,15}$");
    EXPECT_TRUE(U::is_strictly_valid("1b.o-b_"));
}

TEST(ValidateUsername, ScrubAndNormalize) {
    AccountsFixture fx;
    EXPECT_EQ(U::normalize(std::string_view("  MiXed ")), "mixed");
    // No name stays no name; it does not become an empty text.
    EXPECT_EQ(U::normalize(std::nullopt), std::nullopt);
    // The leading "--12" goes because a name must start with a letter here, then the punctuation
    // goes, and "bobsmithlongnamehere" is cut to 16 characters.
    EXPECT_EQ(U::scrub("  --12Bob.Smith_long_name_here "), "bobsmithlongname");
}

TEST(ValidateUsername, ReservedNames) {
    AccountsFixture fx;
    // Only the first two lines give names. The others are a comment, a name with a space, an empty
    // line and a line without a colon.
    fx.write("/etc/aliases", "postmaster: root\nsales: bob\n# comment: x\nbad name: y\n\nnocolon\n");
    // Groups are marked by "%", may be indented and may share a line, separated by commas. The
    // Defaults line gives none.
    fx.write("/etc/sudoers", "Defaults env_reset\n%wheel ALL=(ALL) ALL\n  %ops,%other ALL=(ALL) ALL\n");
    fx.write("/etc/sudoers.d/extra", "%deploy ALL=(ALL) NOPASSWD: ALL\n");
    const auto& names = U::list_reserved_usernames();
    auto has = [&](const char* n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    EXPECT_TRUE(has("root"));
    EXPECT_TRUE(has("sales"));
    EXPECT_TRUE(has("wheel"));
    EXPECT_TRUE(has("ops"));
    EXPECT_TRUE(has("deploy"));
    EXPECT_FALSE(has("bad name"));
    EXPECT_FALSE(has("nocolon"));
    EXPECT_EQ(std::count(names.begin(), names.end(), "postmaster"), 1);  // distinct
    EXPECT_EQ(U::aliases(), (std::vector<std::string>{"postmaster", "sales"}));

    // The name is reserved through the alias file written above.
    EXPECT_TRUE(U::reserved_username_check("sales"));
    // No line written above names this or the next two; their form alone reserves them.
    EXPECT_TRUE(U::reserved_username_check("mysqlfoo"));
    EXPECT_TRUE(U::reserved_username_check("app.lock"));
    EXPECT_TRUE(U::reserved_username_check("12345"));
    EXPECT_FALSE(U::reserved_username_check("alice"));
    // An empty name is not reserved. Refusing it is left to the validity check.
    EXPECT_FALSE(U::reserved_username_check(""));
    EXPECT_EQ(U::list_reserved_username_patterns().size(), 1u + 10u + 6u);
}

TEST(ValidateUsername, UnreadableSudoersDirIsSkipped) {
    AccountsFixture fx;
    fx.write("/etc/sudoers.d/extra", "%deploy ALL=(ALL) ALL\n");
    ::chmod(fx.path("/etc/sudoers.d").c_str(), 0750);
    // As an ordinary user the directory cannot be read: the list is still made.
    EXPECT_TRUE(AccountsFixture::run_as(4321, 4321, [] {
        // "root" shows that the list was still made, and the absence of "deploy" shows that the
        // closed directory really was skipped and not read.
        const auto& names = U::list_reserved_usernames();
        return std::find(names.begin(), names.end(), "root") != names.end() &&
               std::find(names.begin(), names.end(), "deploy") == names.end();
    }));
}

TEST(ValidateUsername, ExistenceInSystemFiles) {
    AccountsFixture fx;
    fx.add_user(AccountsFixture::User::named("alice", 1001));
    EXPECT_TRUE(U::user_exists("alice"));
    EXPECT_TRUE(U::user_exists("root"));
    // The beginning of an existing name is not a match.
    EXPECT_FALSE(U::user_exists("alic"));
    EXPECT_FALSE(U::user_exists("ali.e"));  // literal, not a pattern
    // "alice:x" is how a passwd line for alice may begin, so comparing the raw text of the line
    // would find it. A newline could likewise span two entries.
    EXPECT_FALSE(U::user_exists("alice:x"));
    EXPECT_FALSE(U::user_exists("alice\nroot"));
    EXPECT_FALSE(U::user_exists(""));
    EXPECT_TRUE(U::group_exists("mail"));
    EXPECT_FALSE(U::group_exists("nosuch"));
    EXPECT_THROW(U::user_exists_or_die("nosuch"), Orvane::Validate::UserNotFound);
    // Existence that cannot be settled counts as existing.
    ::chmod(fx.path("/etc/passwd").c_str(), 0600);
    // With mode 0600 the file is closed to this uid. Answering false would let a caller take a
    // name as free that may be in use.
    EXPECT_TRUE(AccountsFixture::run_as(4321, 4321, [] { return U::user_exists("nosuch"); }));
}

TEST(ValidateVirtualUsername, ErrorOrder) {
    AccountsFixture fx;
    // Gives an empty text when nothing is thrown, which fails the search for the expected part.
    // Other exception types pass through and fail the test.
    auto message = [](const std::string& name) -> std::string {
        try {
            V::validate_or_die(name);
        } catch (const Orvane::Validate::InvalidVirtualUsername& e) {
            return e.to_string_no_id();
        }
        return "";
    };
    const std::string long_local(65, 'a');
    struct Row {
        std::string name;
        const char* expect;  // a part of the message
    };
    // 251 + 4 bytes is 255, too long in total, and that is reported first. 250 + 4 is exactly 254,
    // so the limit of 64 on the local part speaks next. "x.json" has a proper shape and is refused
    // by the rule on reserved endings.
    const Row rows[] = {
        {"", "cannot be empty"},
        {std::string(255, 'a'), "254 bytes"},
        {std::string(251, 'a') + "@b.c", "254 bytes"},  // the length comes before the local part
        {std::string(250, 'a') + "@b.c", "64 bytes"},
        {"nobody.example.com", "must contain an “@”"},
        {long_local + "@example.com", "64 bytes"},
        {"a+b@example.com", "not a valid name before"},
        {"a..b@example.com", "not a valid name before"},
        {"bob@x.json", "not a valid domain"},
        {"bob@example", "not a valid domain"},
    };
    for (const auto& r : rows) {
        // Cut to 40 characters, as some names run to 255.
        SCOPED_TRACE(r.name.substr(0, 40));
        std::string m = message(r.name);
        EXPECT_NE(m.find(r.expect), std::string::npos) << m;
    }
    EXPECT_EQ(V::validate_or_die("bob@example.com"), 1);
    EXPECT_TRUE(V::is_valid("b~ob@example.com"));
    EXPECT_FALSE(V::is_valid("bob@"));
    // Creation refuses what the plain rule lets through.
    EXPECT_FALSE(V::is_valid_for_creation("b~ob@example.com"));
    EXPECT_FALSE(V::is_valid_for_creation("b!ob@example.com"));
    EXPECT_TRUE(V::is_valid_for_creation("b.o-b_1@example.com"));
}

TEST(ValidateEmail, AddressesAndLocalParts) {
    namespace E = Orvane::Validate::EmailRFC;
    namespace L = Orvane::Validate::EmailLocalPart;
    struct Row {
        const char* address;
        bool valid;
        bool remote;
    };
    // A remote address needs more than a single-label host: bob@host is valid but not remote. A
    // part that is just "0" is refused on either side of the "@".
    const Row rows[] = {
        {"bob@example.com", true, true},   {"bob@localhost", true, false}, {"bob@LOCALHOST.", false, false},
        {"bob@host", true, false},         {"0@example.com", false, false}, {"bob@0", false, false},
        {"a+b@example.com", true, true},   {"a..b@example.com", false, false}, {".a@example.com", false, false},
        {"bob@*.example.com", false, false}, {"bob", false, false},        {"@example.com", false, false},
        {"bob@-a.com", false, false},       {"bob@a_b.com", false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.address);
        EXPECT_EQ(E::is_valid(r.address), r.valid);
        EXPECT_EQ(E::is_valid_remote(r.address), r.remote);
    }
    EXPECT_THROW(E::is_valid_remote_or_die("bob@host"), Orvane::Exception::InvalidParameter);
    EXPECT_NO_THROW(E::is_valid_remote_or_die("bob@example.com"));
    // The length is given because the text would otherwise end at the embedded NUL. 21 also takes
    // in the NUL that closes the literal, so both must be removed, and the space and newline
    // before the last one trimmed.
    EXPECT_EQ(E::normalize(std::string("  Bob@Ex\0ample.COM \n", 21)), "bob@example.com");
    // Doubled dots shrink to one on both sides, and parentheses and inner spaces are dropped.
    EXPECT_EQ(E::scrub(" A..b(c)@Ex..am ple.com "), "a.bc@ex.ample.com");
    // Without an "@" there is nothing to repair, so no address is returned.
    EXPECT_EQ(E::scrub("nobody"), std::nullopt);

    EXPECT_TRUE(L::is_valid("a.b-c=d?e^f_g{h}i~j!k#l$m"));
    EXPECT_FALSE(L::is_valid("a+b"));
    EXPECT_FALSE(L::is_valid("a..b"));
    EXPECT_FALSE(L::is_valid("a."));
    EXPECT_TRUE(L::is_reserved("postmaster"));
    // Reserved local parts are compared with regard to case.
    EXPECT_FALSE(L::is_reserved("Postmaster"));
    EXPECT_EQ(L::list_reserved_localparts().size(), 15u);
}

TEST(ValidateBooleanAndNodeName, Rules) {
    namespace B = Orvane::Validate::Boolean;
    namespace N = Orvane::Validate::FilesystemNodeName;
    EXPECT_TRUE(B::is_valid("1"));
    // Numbers are accepted as well as texts.
    EXPECT_TRUE(B::is_valid(0));
    // Nothing is trimmed or translated: " 1", "1\n" and "true" are all refused.
    for (const nlohmann::json& v : {nlohmann::json("true"), nlohmann::json(" 1"), nlohmann::json("1\n"),
                                    nlohmann::json(nullptr), nlohmann::json("10")})
        EXPECT_FALSE(B::is_valid(v)) << v.dump();
    // A lone space counts as empty and so throws another type than a wrong value does.
    EXPECT_THROW(B::validate_or_die(" ", "flag"), Orvane::Exception::Empty);
    try {
        B::validate_or_die("yes", "flag");
        ADD_FAILURE();
    } catch (const Orvane::Validate::InvalidBoolean& e) {
        // The message quotes both the value and the name of the field.
        EXPECT_NE(e.to_string_no_id().find("“yes” of “flag”"), std::string::npos);
    }
    // The 1 means valid. It is not the value checked, which is "0" here.
    EXPECT_EQ(B::validate_or_die("0"), 1);

    struct Row {
        std::string name;
        bool valid;
        const char* field;  // which field carries the refusal
    };
    // The limit is 255 bytes. "." and ".." are refused as names, "/" and NUL as characters. The
    // NUL row needs its explicit length, or the text would end after "a".
    const Row rows[] = {
        {"file.txt", true, ""},
        {".hidden", true, ""},
        {".", false, "name"},
        {"..", false, "name"},
        {std::string(255, 'a'), true, ""},
        {std::string(256, 'a'), false, "limit"},
        {std::string(256, '/'), false, "limit"},  // the length is checked first
        {"a/b", false, "character"},
        {std::string("a\0b", 3), false, "character"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name.substr(0, 10));
        EXPECT_EQ(N::is_valid(r.name), r.valid);
        if (r.valid) continue;
        try {
            N::validate_or_die(r.name);
        } catch (const Orvane::Validate::InvalidNodeName& e) {
            // The field that is present tells a caller which of the rules refused the name.
            EXPECT_TRUE(e.has(r.field));
        }
    }
    // Outside the table because it throws Empty and not InvalidNodeName.
    EXPECT_THROW(N::validate_or_die(""), Orvane::Exception::Empty);
}
