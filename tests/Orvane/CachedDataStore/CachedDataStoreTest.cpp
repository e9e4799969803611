#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "Orvane/AdminBin/Serializer.hpp"
#include "Orvane/CachedDataStore.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/SafeFile.hpp"
#include "tests/Orvane/Config/Util.hpp"
#include "tests/support/AccountsFixture.hpp"

using Orvane::CachedDataStore;
using json = nlohmann::json;
using orvane_test::AccountsFixture;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct stat stat_of(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

class Store : public ::testing::Test {
protected:
    AccountsFixture fx;
    std::string dir = fx.path("/var/orvane/store");
    std::string file = dir + "/list.yaml";
    std::string cache = dir + "/list.cache";

    void SetUp() override {
        fx.mkdir("/var/orvane/store", 0755);
        CachedDataStore::clear_cache();
    }
    void TearDown() override { CachedDataStore::clear_cache(); }

    // Marks the cache file's data, keeping its times, so that its use shows.
    void mark_cache() {
        const struct stat st = stat_of(cache);
        json c = Orvane::AdminBin::Serializer::LoadFile(cache);
        c["MARK"] = "cache";
        std::ofstream(cache, std::ios::trunc) << Orvane::AdminBin::Serializer::Dump(c);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, cache.c_str(), times, 0);
    }
};

}  // namespace

TEST_F(Store, SavesYamlAndCachesThatAgreeWithIt) {
    ASSERT_TRUE(CachedDataStore::store_ref(file, {{"a", {1, "x"}}, {"b", true}}));
    EXPECT_EQ(slurp(file).rfind("---", 0), 0u);
    EXPECT_EQ(CachedDataStore::verify(file), 1);
    const json expected = {{"a", {"1", "x"}}, {"b", "1"}};  // as the YAML reader gives it

    // The cache file carries the data file's time; all three roads agree.
    const struct stat d = stat_of(file), c = stat_of(cache);
    EXPECT_EQ(c.st_mtim.tv_sec, d.st_mtim.tv_sec);
    EXPECT_EQ(c.st_mtim.tv_nsec, d.st_mtim.tv_nsec);
    EXPECT_EQ(c.st_mode & 0777, 0644u);
    EXPECT_EQ(CachedDataStore::load_ref(file), expected);  // memory
    CachedDataStore::clear_cache();
    EXPECT_EQ(CachedDataStore::load_ref(file), expected);  // cache file
    CachedDataStore::clear_cache();
    ::unlink(cache.c_str());
    EXPECT_EQ(CachedDataStore::load_ref(file), expected);  // YAML, and the cache is written again
    EXPECT_TRUE(config_test::exists(cache));

    json fill = json::object();
    CachedDataStore::load_ref(file, &fill);
    EXPECT_EQ(fill, expected);
    EXPECT_EQ(CachedDataStore::fetch_ref(file), expected);
    EXPECT_EQ(CachedDataStore::fetch_ref(file, true), json::array());
    EXPECT_FALSE(CachedDataStore::loaddatastore(dir + "/missing.yaml", false));
    EXPECT_FALSE(CachedDataStore::loaddatastore("", false));
}

TEST_F(Store, CachesCountOnlyForTheFileAsItIs) {
    ASSERT_TRUE(CachedDataStore::store_ref(file, {{"v", "1"}}));
    CachedDataStore::clear_cache();
    mark_cache();
    EXPECT_EQ(CachedDataStore::load_ref(file).value("MARK", ""), "cache");

    // A cache file from the future is not trusted.
    CachedDataStore::clear_cache();
    config_test::set_time(cache, config_test::now() + 3600);
    EXPECT_FALSE(CachedDataStore::load_ref(file).contains("MARK"));

    // An older data file put back: the newer cache file is not used.
    ASSERT_TRUE(CachedDataStore::store_ref(file, {{"v", "1"}}));
    CachedDataStore::clear_cache();
    std::ofstream(file, std::ios::trunc) << "---\nv: 3\n";
    config_test::set_time(file, config_test::now() - 3600);
    EXPECT_EQ(CachedDataStore::load_ref(file), (json{{"v", "3"}}));

    // Replaced by another file of the same size and time: the memory cache is not used.
    ASSERT_TRUE(CachedDataStore::store_ref(file, {{"v", "1"}}));
    CachedDataStore::clear_cache();
    EXPECT_EQ(CachedDataStore::load_ref(file), (json{{"v", "1"}}));  // fills the memory cache
    ASSERT_EQ(CachedDataStore::get_cache().count(file), 1u);
    ::unlink(cache.c_str());
    const struct stat before = stat_of(file);
    const std::string other = dir + "/other.yaml";
    std::ofstream(other) << slurp(file).replace(slurp(file).find('1'), 1, "2");
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ::utimensat(AT_FDCWD, other.c_str(), times, 0);
    ASSERT_EQ(::rename(other.c_str(), file.c_str()), 0);
    const struct stat after = stat_of(file);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(CachedDataStore::load_ref(file), (json{{"v", "2"}}));
}

TEST_F(Store, LockedLoadSaveAbortAndDestruction) {
    ASSERT_TRUE(CachedDataStore::store_ref(file, {{"n", "1"}}));
    {
        auto store = CachedDataStore::loaddatastore(file, true);
        ASSERT_TRUE(store);
        EXPECT_TRUE(store->is_locked());
        EXPECT_GE(store->fh(), 0);
        EXPECT_TRUE(Orvane::SafeFile::is_locked(file));
        store->data()["n"] = "2";
        EXPECT_TRUE(store->save());
        EXPECT_FALSE(store->is_locked());
        EXPECT_EQ(store->inode(), stat_of(file).st_ino);
    }
    EXPECT_FALSE(Orvane::SafeFile::is_locked(file));
    EXPECT_EQ(CachedDataStore::load_ref(file), (json{{"n", "2"}}));

    // Saving without data changes nothing and releases the lock.
    const std::string text = slurp(file);
    {
        auto store = CachedDataStore::loaddatastore(file, true);
        store->clear_data();
        EXPECT_FALSE(store->save());
        EXPECT_FALSE(Orvane::SafeFile::is_locked(file));
    }
    EXPECT_EQ(slurp(file), text);

    {
        auto store = CachedDataStore::loaddatastore(file, true);
        EXPECT_TRUE(store->abort());
        EXPECT_FALSE(store->abort());
        EXPECT_FALSE(Orvane::SafeFile::is_locked(file));
    }
    {
        auto store = CachedDataStore::loaddatastore(file, true);
        ASSERT_TRUE(Orvane::SafeFile::is_locked(file));
    }
    EXPECT_FALSE(Orvane::SafeFile::is_locked(file));

    // A locked load creates a missing file with the wanted mode.
    const std::string fresh = dir + "/fresh.yaml";
    {
        auto store = CachedDataStore::loaddatastore(fresh, true, nullptr, {.mode = 0100600});
        ASSERT_TRUE(store);
        EXPECT_TRUE(store->data().is_null());
        EXPECT_EQ(stat_of(fresh).st_mode & 0777, 0600u);
        store->data(json::array({"a"}));
        EXPECT_TRUE(store->save());
    }
    EXPECT_EQ(CachedDataStore::fetch_ref(fresh, true), json::array({"a"}));
    EXPECT_EQ(stat_of(fresh).st_mode & 0777, 0600u);

    Orvane::FileUtils::Fd closed;
    CachedDataStore::SaveOptions bad;
    bad.data = json::object();
    bad.fh = &closed;
    EXPECT_THROW(CachedDataStore::savedatastore(fresh, bad), Orvane::Exception::InvalidParameter);
}

TEST_F(Store, PermissionsNeverFollowALinkAndOwnersAreKept) {
    ASSERT_TRUE(CachedDataStore::store_ref(file, {{"k", "v"}}));
    ::chmod(file.c_str(), 0644);
    const std::string link = dir + "/link.yaml";
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    CachedDataStore::clear_cache();
    EXPECT_EQ(CachedDataStore::load_ref(link, nullptr, {.mode = 0600}), (json{{"k", "v"}}));
    EXPECT_EQ(stat_of(file).st_mode & 0777, 0644u);
    CachedDataStore::load_ref(file, nullptr, {.mode = 0600});
    EXPECT_EQ(stat_of(file).st_mode & 0777, 0600u);

    // Root saving into an account's directory: the file stays the account's,
    // no cache is written there and an old one is removed.
    fx.mkdir("/home/acct", 0755);
    const std::string own = fx.path("/home/acct/filters.yaml");
    const std::string own_cache = fx.path("/home/acct/filters.cache");
    ASSERT_EQ(::chown(fx.path("/home/acct").c_str(), 1234, 1234), 0);
    std::ofstream(own) << "--- \nold: 1\n";
    std::ofstream(own_cache) << R"({"old":"1"})";
    ASSERT_EQ(::chown(own.c_str(), 1234, 1234), 0);
    ASSERT_TRUE(CachedDataStore::store_ref(own, {{"new", "1"}}));
    EXPECT_EQ(stat_of(own).st_uid, 1234u);
    EXPECT_EQ(stat_of(own).st_gid, 1234u);
    EXPECT_FALSE(config_test::exists(own_cache));
    CachedDataStore::clear_cache();
    EXPECT_EQ(CachedDataStore::load_ref(own), (json{{"new", "1"}}));
    EXPECT_FALSE(config_test::exists(own_cache));
}

TEST_F(Store, VerifyTellsDataFromOtherText) {
    struct Case {
        const char* text;
        int result;
    };
    const Case cases[] = {{"--- \na: 1\n", 1}, {"- a\n- b\n", 1}, {"just text\n", 0}, {"a: [1\n", 0}, {"", 0}};
    for (const auto& c : cases) {
        std::ofstream(file, std::ios::trunc) << c.text;
        EXPECT_EQ(CachedDataStore::verify(file), c.result) << c.text;
    }
    EXPECT_THROW(CachedDataStore::verify(dir + "/missing.yaml"), Orvane::Exception::IO::FileOpenError);
    EXPECT_EQ(CachedDataStore::cache_file_of("/a/b.yaml"), "/a/b.cache");
    EXPECT_EQ(CachedDataStore::cache_file_of("/a/b.conf"), "/a/b.conf.cache");
}
