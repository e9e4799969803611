#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Orvane/Config/LoadConfig.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Logger.hpp"
#include "Orvane/SafeFile.hpp"
#include "tests/Orvane/Config/Util.hpp"
#include "tests/support/AccountsFixture.hpp"

namespace LC = Orvane::Config::LoadConfig;
using json = nlohmann::json;
using orvane_test::AccountsFixture;

namespace {

struct ParseCase {
    const char* name;
    std::string text;
    LC::ParseOptions options;
    json expected;
};

LC::ParseOptions with(void (*f)(LC::ParseOptions&)) {
    LC::ParseOptions o;
    f(o);
    return o;
}

}  // namespace

TEST(LoadConfig, ParsesLinesByTheOptions) {
    const std::vector<ParseCase> cases = {
        {"plain", "a=1\nb=x=y\n\n", {}, {{"a", "1"}, {"b", "x=y"}}},
        {"crlf like lf", "a=1\r\n# note\r\nb=x=y\r\n", {}, {{"a", "1"}, {"b", "x=y"}}},
        {"default comments", "#first\n  # indented\nk=v#kept\n", {}, {{"k", "v#kept"}}},
        {"comments off", "#k=v\n", with([](auto& o) { o.comment = std::string(LC::COMMENTS_OFF); }), {{"#k", "v"}}},
        {"own comment pattern", "a=1;tail\n;x=2\nb=2\n", with([](auto& o) { o.comment = ";"; }),
         {{"a", "1"}, {"b", "2"}}},
        {"own comment pattern, crlf", "a=1;tail\r\n;x=2\r\nb=2\r\n", with([](auto& o) { o.comment = ";"; }),
         {{"a", "1"}, {"b", "2"}}},
        {"names without value dropped", "flag\nk=v\n", {}, {{"k", "v"}}},
        {"names without value kept", "flag\nk=v\n", with([](auto& o) { o.allow_undef_values = true; }),
         {{"flag", nullptr}, {"k", "v"}}},
        {"no delimiter", "a=b\n", with([](auto& o) {
             o.delimiter = "";
             o.allow_undef_values = true;
         }),
         {{"a=b", nullptr}}},
        {"other delimiter", "a: b\nc=d\n", with([](auto& o) { o.delimiter = ": "; }), {{"a", "b"}}},
        {"reverse", "a=b\n", with([](auto& o) { o.use_reverse = true; }), {{"b", "a"}}},
        {"lists keep file order", "k=3\nj=0\nk=1\nk=2\n", with([](auto& o) { o.use_hash_of_arr_refs = true; }),
         {{"k", {"3", "1", "2"}}, {"j", {"0"}}}},
        {"later line wins", "k=1\nk=2\n", {}, {{"k", "2"}}},
        {"limit", "#c\na=1\nb=2\nc=3\n", with([](auto& o) { o.limit = 2; }), {{"a", "1"}, {"b", "2"}}},
        {"preprune", "a=1\nb=2\nbb=3\n", with([](auto& o) { o.regexp_to_preprune = "^b"; }),
         {{"b", "2"}, {"bb", "3"}}},
        {"skip keys as list", "a=1\nb=2\n", with([](auto& o) { o.skip_keys = json::array({"a"}); }),
         {{"b", "2"}}},
        {"skip keys as map", "a=1\nb=2\n", with([](auto& o) { o.skip_keys = json{{"b", 1}}; }), {{"a", "1"}}},
        {"empty name without value goes", "\n\n", with([](auto& o) { o.allow_undef_values = true; }),
         json::object()},
    };
    for (const auto& c : cases) {
        auto r = LC::parse_from_text(c.text, c.options);
        EXPECT_TRUE(r.ok) << c.name << ": " << r.error;
        EXPECT_EQ(r.data, c.expected) << c.name;
    }
}

TEST(LoadConfig, RefusesBadParseOptions) {
    auto bad_skip = LC::parse_from_text("a=1\n", with([](auto& o) { o.skip_keys = "a"; }));
    EXPECT_FALSE(bad_skip.ok);
    EXPECT_NE(bad_skip.error.find("skip_keys"), std::string::npos);
    auto bad_pattern = LC::parse_from_text("a=1\n", with([](auto& o) { o.comment = "(unclosed"; }));
    EXPECT_FALSE(bad_pattern.ok);
    // A pattern that backtracks without end is stopped by the match limit.
    auto runaway = LC::parse_from_text(std::string(40, 'a') + "!\n", with([](auto& o) {
                                           o.regexp_to_preprune = "^(a+)+$";
                                       }));
    EXPECT_FALSE(runaway.ok);
}

TEST(LoadConfig, LoadsFilesIntoTheTarget) {
    AccountsFixture fx;
    fx.write("/etc/sample.conf", "a=1\r\nb=2\r\n");
    const std::string file = fx.path("/etc/sample.conf");

    json target = {{"kept", "yes"}, {"a", "old"}};
    auto r = LC::loadConfig(file, &target);
    ASSERT_TRUE(r);
    EXPECT_EQ(target, (json{{"kept", "yes"}, {"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(*r.data, target);
    EXPECT_FALSE(r.fh.is_open());

    EXPECT_FALSE(LC::loadConfig(fx.path("/etc/missing.conf")));
    EXPECT_FALSE(LC::loadConfig(""));
    EXPECT_FALSE(LC::loadConfig(file + std::string(1, '\n')));
    json not_a_map = "text";
    EXPECT_THROW(LC::loadConfig(file, &not_a_map), Orvane::Logger::Died);

    // Kept open: the descriptor is rewound and the file stays locked.
    LC::Options keep;
    keep.keep_locked_open = true;
    auto locked = LC::loadConfig(file, nullptr, keep);
    ASSERT_TRUE(locked);
    EXPECT_EQ(locked.message, LC::SUCCESS_TEXT);
    ASSERT_TRUE(locked.fh.is_open());
    ASSERT_TRUE(locked.lock.has_value());
    EXPECT_EQ(::lseek(locked.fh.get(), 0, SEEK_CUR), 0);
    EXPECT_TRUE(Orvane::SafeFile::is_locked(file));
    Orvane::SafeFile::safeclose(locked.fh, &*locked.lock);
    EXPECT_FALSE(Orvane::SafeFile::is_locked(file));

    auto missing = LC::loadConfig(fx.path("/etc/missing.conf"), nullptr, keep);
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.message.find("missing.conf"), std::string::npos);
}

TEST(LoadConfig, UnreadableFileFailsForOtherUsers) {
    AccountsFixture fx;
    fx.write("/etc/private.conf", "a=1\n", 0600);
    const std::string file = fx.path("/etc/private.conf");
    EXPECT_TRUE(AccountsFixture::run_as(4321, 4321, [&] { return !LC::loadConfig(file); }));
}

TEST(LoadConfig, CacheNamesFollowTheOptions) {
    const std::string a = LC::get_cache_file("/cache", "/etc/x.conf");
    EXPECT_EQ(a, "/cache/_etc_x.conf.default");
    LC::Options undef;
    undef.allow_undef_values = true;
    EXPECT_EQ(LC::get_cache_file("/cache", "/etc/x.conf", undef), "/cache/_etc_x.conf.default_undef");
    LC::Options lists;
    lists.use_hash_of_arr_refs = true;
    const std::string b = LC::get_cache_file("/cache", "/etc/x.conf", lists);
    EXPECT_NE(b, a);
    EXPECT_EQ(b, LC::get_cache_file("/cache", "/etc/x.conf", lists));
    EXPECT_EQ(LC::get_cache_file("/cache", "/" + std::string(300, 'x')).size(), 7 + 32 + 8);
    EXPECT_THROW(LC::get_cache_file("", "/etc/x.conf"), Orvane::Exception::MissingParameter);
    EXPECT_THROW(LC::load_from_cache_if_valid({}), Orvane::Exception::MissingParameter);
}

TEST(LoadConfig, CacheValidityComparesAtTheSourcesPrecision) {
    AccountsFixture fx;
    fx.write("/etc/x.conf", "a=1\n");
    fx.write("/etc/x.cache", R"({"a":"cached"})");
    const std::string cache = fx.path("/etc/x.cache");
    const double base = std::floor(config_test::now()) - 100;

    struct Case {
        const char* name;
        double source;
        double cache;
        bool valid;
    };
    const Case cases[] = {
        {"half a second after a whole-second source", base, base + 0.5, false},
        {"a second after a whole-second source", base, base + 1, true},
        {"half a second after a fractional source", base + 0.25, base + 0.75, true},
        {"older than the source", base + 0.5, base + 0.25, false},
        {"in the future", base, config_test::now() + 100, false},
    };
    for (const auto& c : cases) {
        config_test::set_time(cache, c.cache);
        LC::CacheQuery q;
        q.cache_file = cache;
        q.filesys_mtime = c.source;
        auto r = LC::load_from_cache_if_valid(q);
        EXPECT_EQ(r.ok, c.valid) << c.name << ": " << r.error;
        if (c.valid) {
            EXPECT_EQ(r.data, (json{{"a", "cached"}})) << c.name;
        }
    }

    // Into the caller's map; an empty map with empty_is_invalid; no cache.
    config_test::set_time(fx.path("/etc/x.conf"), base);
    config_test::set_time(cache, base + 2);
    json conf = {{"b", "2"}};
    LC::CacheQuery into;
    into.cache_file = cache;
    into.file = fx.path("/etc/x.conf");
    into.conf_ref = &conf;
    into.load_into_conf_ref = true;
    ASSERT_TRUE(LC::load_from_cache_if_valid(into).ok);
    EXPECT_EQ(conf, (json{{"a", "cached"}, {"b", "2"}}));

    fx.write("/etc/x.cache", "{}");
    config_test::set_time(cache, base + 2);
    into.empty_is_invalid = true;
    EXPECT_FALSE(LC::load_from_cache_if_valid(into).ok);
    into.cache_file = fx.path("/etc/none.cache");
    auto none = LC::load_from_cache_if_valid(into);
    EXPECT_FALSE(none.ok);
    EXPECT_NE(none.error.find("none.cache"), std::string::npos);
}

TEST(LoadConfig, WritesCachesPrivatelyAndRefusesABadTeamUser) {
    AccountsFixture fx;
    fx.mkdir("/home/carol", 0755);
    const std::string home = fx.path("/home/carol");

    LC::CacheWrite w;
    w.homedir = home;
    w.cache_dir = home + "/.orvane/caches/configs";
    w.cache_file = w.cache_dir + "/c.default";
    w.data = {{"a", "1"}};
    ::unsetenv("TEAM_USER");
    ASSERT_TRUE(LC::write_cache(w));
    EXPECT_EQ(config_test::mode_of(w.cache_file), 0600u);
    EXPECT_EQ(config_test::mode_of(home + "/.orvane"), 0700u);
    EXPECT_EQ(config_test::mode_of(w.cache_dir), 0700u);

    // The cache written now is newer than a source changed before.
    config_test::set_time(w.cache_file, config_test::now() - 1);
    LC::CacheQuery q;
    q.cache_file = w.cache_file;
    q.filesys_mtime = config_test::now() - 10;
    EXPECT_EQ(LC::load_from_cache_if_valid(q).data, w.data);

    for (const char* bad : {"..", "a/b", "."}) {
        ::setenv("TEAM_USER", bad, 1);
        LC::CacheWrite t = w;
        t.cache_file = w.cache_dir + "/team.default";
        EXPECT_FALSE(LC::write_cache(t)) << bad;
        EXPECT_FALSE(config_test::exists(t.cache_file)) << bad;
        EXPECT_FALSE(config_test::exists(home + "/.orvane/caches/" + bad + "/x")) << bad;
    }
    ::setenv("TEAM_USER", "helper", 1);
    LC::CacheWrite t = w;
    t.cache_file = home + "/.orvane/caches/helper/configs/c.default";
    t.cache_dir = home + "/.orvane/caches/helper/configs";
    EXPECT_TRUE(LC::write_cache(t));
    EXPECT_EQ(config_test::mode_of(home + "/.orvane/caches/helper"), 0700u);
    ::unsetenv("TEAM_USER");
}

TEST(LoadConfig, HomeAndCacheDirectoryOfTheCaller) {
    AccountsFixture fx;
    fx.add_user(AccountsFixture::User::named("henry", 1010));
    const auto [root_home, root_cache] = LC::_get_homedir_and_cache_dir();
    EXPECT_FALSE(root_home.has_value());
    EXPECT_EQ(root_cache, fx.path("/var/orvane/configs.cache"));

    const std::string home = fx.path("/home/henry");
    EXPECT_TRUE(AccountsFixture::run_as(1010, 1010, [&] {
        ::unsetenv("TEAM_USER");
        const auto plain = LC::_get_homedir_and_cache_dir();
        ::setenv("TEAM_USER", "helper", 1);
        const auto team = LC::_get_homedir_and_cache_dir();
        ::setenv("TEAM_USER", "../x", 1);
        const auto bad = LC::_get_homedir_and_cache_dir();
        return plain.first == home && plain.second == home + "/.orvane/caches/configs" &&
               team.second == home + "/.orvane/caches/helper/configs" && bad.first == home && !bad.second;
    }));
}
