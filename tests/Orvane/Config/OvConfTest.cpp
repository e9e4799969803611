/*
 * Exercises loading, caching, locking and saving of the settings file through OvConfGuard and
 * LoadOvConf. The fixture writes the file and its cache below an AccountsFixture, and the tests
 * then set modification times by hand, because those times decide whether a cached copy answers.
 * OvConfGuard also keeps static state that outlives a guard (its memory cache, memory_only and
 * IN_LOAD), so tests that set it put it back themselves. Checks that depend on ordinary
 * permissions run as uid 4242 inside run_as and report back through one bool.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "Orvane/Config/LoadOvConf.hpp"
#include "Orvane/Config/OvConfGuard.hpp"
#include "Orvane/ConfigFiles.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/JSON.hpp"
#include "Orvane/SafeFile.hpp"
#include "tests/Orvane/Config/Util.hpp"
#include "tests/support/AccountsFixture.hpp"

namespace C = Orvane::Config;
using C::OvConfGuard;
using json = nlohmann::json;
using orvane_test::AccountsFixture;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Tells a replaced file from an untouched one: renaming a new file into place changes the inode
// number, writing in place does not. If stat fails, the zeroed struct makes the result 0.
ino_t inode_of(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

class Settings : public ::testing::Test {
protected:
    AccountsFixture fx;
    // Declared after fx on purpose: members are initialized in order of declaration, so the
    // fixture is set up before these paths are asked for.
    const std::string file = Orvane::ConfigFiles::orvane_config_file_path();
    const std::string cache = Orvane::ConfigFiles::orvane_config_cache_file_path();

    void write_settings(const std::string& text, mode_t mode = 0644) {
        fx.write(Orvane::ConfigFiles::orvane_config_file, text, mode);
    }
    void write_cache(const json& data, double when) {
        fx.write(Orvane::ConfigFiles::orvane_config_cache_file, Orvane::JSON::Dump(data));
        // Comes after the write, since writing sets the modification time to the present.
        config_test::set_time(cache, when);
    }
};

}  // namespace

TEST_F(Settings, CacheIsTrustedOnlyOneSecondAfterTheFileInWholeSeconds) {
    struct Case {
        double file, cache;
        bool valid;
    };
    // A file time of 1000.3 lies in second 1000, so the cache must lie in second 1001: 1001.0 and
    // 1001.9 pass, 1000.3 and 1002.0 do not. The pair 0 and 1 is also one second apart but is
    // refused, so a file time of zero does not validate a cache.
    const Case cases[] = {
        {1000.3, 1000.3, false}, {1000.3, 1001.0, true}, {1000.3, 1001.9, true},
        {1000.3, 1002.0, false}, {0, 1, false},          {1000.0, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OvConfGuard::_cache_is_valid(c.file, c.cache), c.valid) << c.file << " " << c.cache;

    // A whole second, well in the past, so that the added fraction and offsets fall into known
    // seconds.
    const double base = std::floor(config_test::now()) - 50;
    for (double offset : {0.0, 1.0, 2.0}) {
        // Drops the settings remembered from the previous round, which could otherwise answer in
        // place of the files.
        OvConfGuard::clearcache();
        write_settings("k=file\n");
        config_test::set_time(file, base + 0.4);
        write_cache({{"k", "cache"}}, base + offset);
        OvConfGuard guard({.loadovconf = true, .use_lock = false});
        EXPECT_EQ(guard.cache_is_valid, offset == 1.0) << offset;
        // File and cache hold different values for k, so the value itself shows which of the two
        // was read.
        EXPECT_EQ(guard.config_copy()->at("k"), offset == 1.0 ? "cache" : "file") << offset;
    }
}

TEST_F(Settings, SecondReadWithoutCacheReadsNoFile) {
    write_settings("k=1\n");
    // Uid 4242 must own the file: mode 0644 lets only the owner write, and setting explicit times
    // needs ownership or privilege.
    ASSERT_EQ(::chown(file.c_str(), 4242, 4242), 0);
    const double when = std::floor(config_test::now()) - 20;
    config_test::set_time(file, when);
    EXPECT_TRUE(AccountsFixture::run_as(4242, 4242, [&] {
        if (C::LoadOvConf::loadovconf_not_copy().value("k", "") != "1") return false;
        // Same time, new text: the memory cache answers.
        std::ofstream(file, std::ios::trunc) << "k=2\n";
        config_test::set_time(file, when);
        if (C::LoadOvConf::loadovconf_not_copy().value("k", "") != "1") return false;
        // A new time: the file is read again.
        config_test::set_time(file, when + 0.5);
        // The time moved by half a second within the same whole second, and that was enough. The
        // memory copy is therefore tied to the exact time, unlike the cache file, which is judged
        // by whole seconds.
        return C::LoadOvConf::loadovconf_not_copy().value("k", "") == "2" &&
               C::LoadOvConf::loadovconf().value("k", "") == "2";
    }));
}

TEST_F(Settings, RootCreatesAMissingFileEmptyAndRootOwned) {
    ASSERT_FALSE(config_test::exists(file));
    {
        // No lock option is given and root still gets the lock. With no_validate the defaults are
        // not filled in, so the data stays an empty object and the new file stays at zero bytes.
        // The inner scope ends the guard before the lock is checked again.
        OvConfGuard guard({.no_validate = true});
        EXPECT_TRUE(guard.is_missing);
        EXPECT_TRUE(guard.is_locked);
        EXPECT_EQ(*guard.data, json::object());
    }
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_FALSE(Orvane::SafeFile::is_locked(file));
}

TEST_F(Settings, RootCompletesTheSettingsKeepsTheFilesLinesAndWritesTheCache) {
    write_settings("# keep me\r\nacctrevive=yes\r\ncustom=x\r\n");
    const json conf = C::LoadOvConf::loadovconf();
    EXPECT_EQ(conf["acctrevive"], "1");
    EXPECT_EQ(conf["acctrevive_sub"], "1");
    EXPECT_EQ(conf["invite_sub"], "1");
    EXPECT_EQ(conf["docroot"], "/var/www/html");
    EXPECT_EQ(conf["custom"], "x");
    // The comment and the unknown key keep their places and CRLF ends, and acctrevive changes from
    // yes to 1 where it stands. The missing settings follow in alphabetical order with plain line
    // feeds.
    EXPECT_EQ(slurp(file),
              "# keep me\r\nacctrevive=1\r\ncustom=x\r\n"
              "acctrevive_sub=1\ndocroot=/var/www/html\ninvite_sub=1\nproxysubdomains=1\n");
    EXPECT_EQ(config_test::mode_of(file), 0644u);
    EXPECT_FALSE(Orvane::SafeFile::is_locked(file));

    // The cache: the same settings, one second after the file.
    ASSERT_TRUE(config_test::exists(cache));
    EXPECT_EQ(std::floor(config_test::mtime(cache)), std::floor(config_test::mtime(file)) + 1);
    EXPECT_EQ(Orvane::JSON::LoadFile(cache), conf);

    // Nothing to change: the file is not rewritten, and the cache answers.
    const ino_t before = inode_of(file);
    // Without this the memory copy could answer, and the cache file would go untested.
    OvConfGuard::clearcache();
    OvConfGuard guard({.loadovconf = true});
    EXPECT_TRUE(guard.cache_is_valid);
    // A valid cache makes the lock needless, so the guard holds none although no option turned
    // locking off.
    EXPECT_FALSE(guard.is_locked);
    EXPECT_EQ(guard.config_copy(), conf);
    EXPECT_EQ(C::LoadOvConf::loadovconf(), conf);
    EXPECT_EQ(inode_of(file), before);
}

TEST_F(Settings, MemoryOnlySettingsTouchNoFile) {
    // The loaders hand this value back as it is, without adding defaults; a value that is not a
    // map gives an empty object.
    OvConfGuard::memory_only = json{{"acctrevive", "0"}};
    EXPECT_EQ(C::LoadOvConf::loadovconf(), (json{{"acctrevive", "0"}}));
    EXPECT_EQ(C::LoadOvConf::loadovconf_not_copy(), (json{{"acctrevive", "0"}}));
    OvConfGuard::memory_only = json("not a map");
    EXPECT_EQ(C::LoadOvConf::loadovconf(), json::object());
    EXPECT_FALSE(config_test::exists(file));
    // The static outlives this test and would answer later loads in the same process.
    OvConfGuard::memory_only.reset();
}

TEST_F(Settings, AGuardOfAnyUserReleasesItsLock) {
    write_settings("k=1\n");
    ASSERT_EQ(::chown(file.c_str(), 4242, 4242), 0);
    // Lets uid 4242 create files in the directory, while the sticky bit keeps users from removing
    // one another's.
    ASSERT_EQ(::chmod(fx.path("/var/orvane").c_str(), 01777), 0);
    EXPECT_TRUE(AccountsFixture::run_as(4242, 4242, [&] {
        // Lives outside the guard's scope, because the result is put together after the destructor
        // has run.
        bool held = false;
        {
            OvConfGuard guard({.no_validate = true, .use_lock = true});
            held = guard.is_locked && Orvane::SafeFile::is_locked(file);
        }
        return held && !Orvane::SafeFile::is_locked(file);
    }));
}

TEST_F(Settings, ReadErrorsAndNestedLoadsThrow) {
    // Mode 0600 without a change of owner keeps uid 4242 from reading the file. The error has to
    // name the path.
    write_settings("k=1\n", 0600);
    EXPECT_TRUE(AccountsFixture::run_as(4242, 4242, [&] {
        try {
            OvConfGuard guard({.loadovconf = true});
        } catch (const Orvane::Exception::Generic& e) {
            return std::string(e.what()).find(file) != std::string::npos;
        }
        return false;
    }));
    // Pretends that a load is already running; a guard that would load within it throws. The flag
    // is cleared by hand afterwards.
    OvConfGuard::IN_LOAD = true;
    EXPECT_THROW(OvConfGuard({.loadovconf = true, .use_lock = false}), Orvane::Exception::Generic);
    OvConfGuard::IN_LOAD = false;
}

TEST_F(Settings, MissingFileGivesOtherUsersEmptySettings) {
    EXPECT_TRUE(AccountsFixture::run_as(4242, 4242, [&] {
        // Root creates a missing file, but another user gets empty settings, no error and no new
        // file.
        return C::LoadOvConf::loadovconf() == json::object() && !config_test::exists(file);
    }));
}

TEST_F(Settings, WriteSideSavesOnlyOneLinePerSettingAndOnlyUnderTheLock) {
    write_settings("acctrevive=1\n");
    {
        OvConfGuard guard({.no_validate = true});
        // Written out as it stands, this value would become two lines, the second switching
        // acctrevive to 0. save refuses it, and abort then gives up the lock with the file
        // unchanged.
        guard.set("evil", "x\nacctrevive=0");
        EXPECT_FALSE(guard.save());
        guard.abort();
        EXPECT_FALSE(guard.is_locked);
    }
    EXPECT_EQ(slurp(file), "acctrevive=1\n");
    OvConfGuard reader({.loadovconf = true, .use_lock = false});
    // Setting a value on an unlocked guard is accepted, but save returns false and the file keeps
    // its text.
    reader.set("other", "1");
    EXPECT_FALSE(reader.save());
    EXPECT_EQ(slurp(file), "acctrevive=1\n");
}
