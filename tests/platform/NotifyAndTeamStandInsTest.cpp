/*
 * Checks the notification spool and the team configuration, both through their interfaces and
 * through the files they leave on disk. Each test has its own AccountsFixture, which must exist
 * before the code under test works out its paths. The TeamConfig tests share a setup that creates
 * the account bob with the team user alice; they then go through Team::Config and read the raw
 * file where the interface hides something. The last test runs writers in separate processes,
 * because the configuration has to survive writers that share no memory.
 */
#include <crypt.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "Orvane/JSON.hpp"
#include "Orvane/LoadFile.hpp"
#include "Orvane/Notify.hpp"
#include "Orvane/Team/Config.hpp"
#include "platform/Orvane/Notify/Spool.hpp"
#include "platform/Orvane/Team/ConfigFile.hpp"
#include "tests/support/AccountsFixture.hpp"

namespace {

using orvane_test::AccountsFixture;
using nlohmann::json;

// Returns the permission bits without the file type. A failed stat gives 0, which matches none of
// the modes expected here, so a missing file fails the comparison.
mode_t mode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(NotifySpool, EachNotificationIsOnePrivateFileInOrder) {
    AccountsFixture fx;
    Orvane::Notify::notification_class({"ContactInfo::Change", "ContactInfo", "info", 3,
                                        {{"user", "bob"}, {"ip", "192.0.2.1"}}});
    // The code starts with a zero and must come back as the same string; turned into a number it
    // would lose that digit.
    Orvane::Notify::notification_class({"Second", "App", nullptr, nullptr, {{"code", "0123456789"}}});

    // The order of the results must be the order in which the notifications were sent.
    const auto all = Orvane::Notify::Spool::read_all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]["class"], "ContactInfo::Change");
    EXPECT_EQ(all[0]["priority"], 3);
    EXPECT_EQ(all[0]["constructor_args"], (json{{"user", "bob"}, {"ip", "192.0.2.1"}}));
    EXPECT_EQ(all[1]["constructor_args"]["code"], "0123456789");

    const std::string dir = Orvane::Notify::Spool::spool_dir();
    // The arguments can hold private values such as the code above, so only the owner may enter
    // the directory or read the files.
    EXPECT_EQ(mode_of(dir), 0700u);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        ++files;
        EXPECT_EQ(mode_of(e.path()), 0600u) << e.path();
        EXPECT_NE(e.path().filename().string().front(), '.');  // no temporary file left behind
    }
    // The count makes sure that the loop saw something, and that two notifications made two files.
    EXPECT_EQ(files, 2);
}

// Google Test builds a new object for each test, so a password or user added in one test is not
// seen in another. The fixture member is constructed before SetUp runs, and SetUp adds the account
// before the team user that belongs to it.
class TeamConfig : public ::testing::Test {
protected:
    void SetUp() override {
        fx.add_user(AccountsFixture::User::named("bob", 4200, "bob.example"));
        Orvane::Team::ConfigFile::add_team_user(
            "bob", "alice", {{"contact_email", "alice@example.com"}, {"locale", "de"}, {"role", "admin"}});
    }
    AccountsFixture fx;
};

TEST_F(TeamConfig, KnownUserHasItsAddressesAndLocale) {
    const json u = Orvane::Team::Config("bob").get_team_user("alice");
    EXPECT_EQ(u["contact_email"], "alice@example.com");
    // This address was not given in SetUp. It must still be present as an empty string, because
    // operator[] on a const json must not be used with a missing key.
    EXPECT_EQ(u["secondary_contact_email"], "");
    EXPECT_EQ(u["locale"], "de");
    EXPECT_EQ(u["role"], "admin");
    EXPECT_EQ(mode_of(Orvane::Team::ConfigFile::config_path("bob")), 0600u);
}

TEST_F(TeamConfig, UnknownUsersAndTeamsAreNotFound) {
    using NotFound = Orvane::Team::Config::NotFound;
    // Two cases are covered: a team that exists without the user, and a team with no configuration
    // at all. Reading and setting a password must report both in the same way.
    EXPECT_THROW(Orvane::Team::Config("bob").get_team_user("mallory"), NotFound);
    EXPECT_THROW(Orvane::Team::Config("carol").get_team_user("alice"), NotFound);
    EXPECT_THROW(Orvane::Team::Config("carol").set_password("alice", "Secret-1"), NotFound);
    EXPECT_THROW(Orvane::Team::Config("bob").set_password("mallory", "Secret-1"), NotFound);
    // The failed set_password for carol must not create a configuration as a side effect.
    EXPECT_FALSE(std::filesystem::exists(Orvane::Team::ConfigFile::config_path("carol")));
    try {
        // Catching the base class shows that the class name and the name of the missing user
        // travel with the exception, without relying on its C++ type.
        Orvane::Team::Config("bob").get_team_user("mallory");
    } catch (const Orvane::Exception::Error& e) {
        EXPECT_TRUE(e.isa("Team::Config::NotFound"));  // also when rebuilt from its class name
        EXPECT_EQ(e.get("team_user"), "mallory");
    }
}

TEST_F(TeamConfig, NamesThatCannotNameAFileAreRefused) {
    // Both names are tried in turn as team and as user: an empty one, the parent directory, a
    // leading dot and a slash. They must give InvalidParameter, not NotFound.
    for (const char* bad : {"", "..", ".hidden", "a/b"}) {
        EXPECT_THROW(Orvane::Team::Config(bad).get_team_user("alice"), Orvane::Exception::InvalidParameter) << bad;
        EXPECT_THROW(Orvane::Team::Config("bob").get_team_user(bad), Orvane::Exception::InvalidParameter) << bad;
    }
}

TEST_F(TeamConfig, SetPasswordStoresOnlyACryptHash) {
    const std::string password = "Correct-Horse-9";
    Orvane::Team::Config("bob").set_password("alice", password);

    // The file is read directly because get_team_user leaves the password field out of its answer.
    const std::string text = *Orvane::LoadFile::load_if_exists(Orvane::Team::ConfigFile::config_path("bob"));
    EXPECT_EQ(text.find(password), std::string::npos);
    const std::string hash = Orvane::JSON::Load(text)["users"]["alice"]["password"];
    // "$6$" marks a SHA-512 crypt hash. The assertion stops the test here on another form, before
    // crypt() is given something it may answer with a null pointer.
    ASSERT_EQ(hash.rfind("$6$", 0), 0u);
    // crypt() takes its method and salt from the stored hash, so hashing the right password with
    // it gives the same string again.
    EXPECT_EQ(std::string(::crypt(password.c_str(), hash.c_str())), hash);
    EXPECT_FALSE(Orvane::Team::Config("bob").get_team_user("alice").contains("password"));
    EXPECT_EQ(Orvane::Team::Config("bob").get_team_user("alice")["contact_email"], "alice@example.com");
    EXPECT_THROW(Orvane::Team::Config("bob").set_password("alice", ""), Orvane::Exception::InvalidParameter);
}

TEST_F(TeamConfig, ConcurrentPasswordChangesKeepEveryUser) {
    // With two users in one file, a writer that saved an outdated copy would put back the other
    // user's old hash.
    Orvane::Team::ConfigFile::add_team_user("bob", "carol", {{"contact_email", "carol@example.com"}});
    std::vector<pid_t> kids;
    for (const char* who : {"alice", "carol"}) {
        // Processes are used instead of threads, so that exclusion has to work between programs
        // and not just within one.
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            // No exception may leave the child's branch, or the child would carry on as a second
            // copy of the test runner. A failure is passed on through the exit status, and _exit
            // skips destructors and exit handlers that belong to the parent.
            try {
                for (int i = 0; i < 5; ++i) Orvane::Team::Config("bob").set_password(who, "Pw-" + std::to_string(i));
            } catch (...) {
                ok = false;
            }
            ::_exit(ok ? 0 : 1);
        }
        kids.push_back(pid);
    }
    for (pid_t k : kids) {
        int status = 0;
        ASSERT_EQ(::waitpid(k, &status, 0), k);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const json doc = Orvane::JSON::Load(*Orvane::LoadFile::load_if_exists(Orvane::Team::ConfigFile::config_path("bob")));
    for (const char* who : {"alice", "carol"}) {
        const std::string hash = doc["users"][who]["password"];
        // The loop runs from 0 to 4, so "Pw-4" is the last password of both users. An older hash
        // here means that an update was lost.
        EXPECT_EQ(std::string(::crypt("Pw-4", hash.c_str())), hash) << who;
    }
}

}  // namespace
