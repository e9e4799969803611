/*
 * Exercises how an account's data file is parsed, loaded by name, cached, locked and looked up
 * through the account hooks. The parsing tests work on text alone, while the others place account
 * files below an AccountsFixture and load them by name. A load as root also leaves a JSON cache,
 * whose time and version help decide whether a later load may use it, so the cache test sets times
 * by hand after writing. The loaders differ in how they report a missing account or a bad name: an
 * empty object, an empty optional or an exception.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Orvane/AcctUtils/Hooks.hpp"
#include "Orvane/Config/HasOvUserFile.hpp"
#include "Orvane/Config/LoadOvUserFile.hpp"
#include "Orvane/Config/LoadOvUserFile/CurrentUser.hpp"
#include "Orvane/ConfigFiles.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/JSON.hpp"
#include "Orvane/SafeFile.hpp"
#include "Orvane/Validate/Errors.hpp"
#include "tests/Orvane/Config/Util.hpp"
#include "tests/support/AccountsFixture.hpp"

namespace L = Orvane::Config::LoadOvUserFile;
namespace H = Orvane::Config::HasOvUserFile;
using json = nlohmann::json;
using orvane_test::AccountsFixture;

namespace {

std::string user_path(const std::string& user) { return std::string(Orvane::ConfigFiles::orvane_users) + "/" + user; }

// The explicit length of 3 keeps the NUL inside the name; a plain literal would end at the a. The
// path with two dots leads back into a users directory, so a check of the final location alone
// would not catch it. 256 characters is one more than the usual limit of 255 bytes for a file
// name.
const std::vector<std::string> BAD_NAMES = {"", ".", "..", ".cache", "a/b", std::string("a\0b", 3),
                                            "../users/alice", std::string(256, 'a')};

}  // namespace

TEST(OvUser, ParsesDomainsListsAndComputedKeys) {
    const auto o = L::parse_ovuser_file_buffer(
        "# comment\r\n"
        "   # indented comment=1\n"
        "DNS=Example.COM \r\n"
        "DNS1= Other.ORG\n"
        "DNS2=example.com\n"
        "DNS3=\n"
        "XDNS1=other.org\n"
        "XDNS2= Gone.NET\n"
        "XDNS3=example.com\n"
        "HOMEDIRPATHS1=/home3/x\n"
        "HOMEDIRPATHS=/home2/x\n"
        "HOMEDIRPATHSX=/not/a/link\n"
        "CONTACTEMAIL = a@b.example\n"
        "DEMO=1\n"
        "DEMO=0\n"
        "USER=intruder\nDBOWNER=x\nDOMAINS=x\nDEADDOMAINS=x\nHOMEDIRLINKS=x\nMTIME=1\n__LOCALE_MISSING=0\n"
        "no equals sign\n");
    const json& d = o.data();
    EXPECT_EQ(d["DOMAIN"], "example.com");
    // DNS2 repeats the main domain in lower case and DNS3 is empty, so DNS1 alone remains. It is
    // trimmed and lowercased.
    EXPECT_EQ(d["DOMAINS"], json::array({"other.org"}));
    // XDNS1 is still a live domain through DNS1 and XDNS3 is the main domain, so neither counts as
    // dead.
    EXPECT_EQ(d["DEADDOMAINS"], json::array({"gone.net"}));
    // The order is not that of the text, where HOMEDIRPATHS1 comes first. HOMEDIRPATHSX does not
    // end in a number and stays an ordinary key.
    EXPECT_EQ(d["HOMEDIRLINKS"], json::array({"/home2/x", "/home3/x"}));
    EXPECT_EQ(d["HOMEDIRPATHSX"], "/not/a/link");
    // The key loses the space before the equals sign, but an ordinary value keeps the space after
    // it, unlike a domain.
    EXPECT_EQ(d["CONTACTEMAIL"], " a@b.example");
    // DEMO appears twice and the later line wins.
    EXPECT_EQ(d["DEMO"], "0");
    EXPECT_EQ(d["LOCALE"], L::DEFAULT_LOCALE);
    // The number 1 comes from the parser because no LOCALE line exists; the 0 given in the text is
    // ignored. A text with a LOCALE line does not get this key at all.
    EXPECT_EQ(d["__LOCALE_MISSING"], 1);
    EXPECT_EQ(d["RS"], "basic");
    EXPECT_EQ(d["OWNER"], "root");  // from the defaults
    // Keys that the loader computes cannot be supplied by the file, and a line without an equals
    // sign is dropped.
    for (const char* k : {"USER", "DBOWNER", "MTIME", "no equals sign"}) EXPECT_FALSE(d.contains(k)) << k;

    const auto with_locale = L::parse_ovuser_file_buffer("LOCALE=de\nRS=dark\n");
    EXPECT_EQ(with_locale.data()["LOCALE"], "de");
    EXPECT_FALSE(with_locale.data().contains("__LOCALE_MISSING"));
    EXPECT_EQ(with_locale.data()["RS"], "dark");
}

TEST(OvUser, ObjectAccessors) {
    auto o = L::parse_ovuser_file_buffer("DNS=a.example\nDNS1=c.example\nDNS2=b.example\nCONTACTEMAIL2=x@y.example\n"
                                         "CHILD_WORKLOADS=a,b,\n");
    // DNS1 is c.example and DNS2 is b.example, so the list is sorted rather than in key order.
    EXPECT_EQ(o.domains_ar(), (std::vector<std::string>{"a.example", "b.example", "c.example"}));
    EXPECT_EQ(o.contact_emails_ar(), (std::vector<std::string>{"x@y.example"}));
    // The trailing comma yields an empty third entry, which the count includes. An entirely empty
    // value, set below, gives no entries rather than one empty one.
    EXPECT_EQ(o.child_workloads(), (std::vector<std::string>{"a", "b", ""}));
    EXPECT_EQ(o.child_workloads_count(), 3u);
    o.data()["CHILD_WORKLOADS"] = "";
    EXPECT_TRUE(o.child_workloads().empty());
    EXPECT_EQ(o.child_workloads_count(), 0u);
}

TEST(OvUser, LoadsByNameAndRefusesUnsafeNames) {
    AccountsFixture fx;
    auto alice = AccountsFixture::User::named("alice.b", 1001, "Alice.Example");
    alice.data = {{"CONTACTEMAIL", "alice@mail.example"}};
    fx.add_user(alice);
    // An account file of zero bytes is treated like a missing one by the loaders.
    fx.write(user_path("empty"), "");

    const auto o = L::load("alice.b");
    EXPECT_EQ(o.username(), "alice.b");
    // The dot in alice.b becomes an underscore in the owner name.
    EXPECT_EQ(o.data()["DBOWNER"], "alice_b");
    EXPECT_EQ(o.data()["DOMAIN"], "alice.example");
    // MTIME is an integer, so the fraction of the file's time is cut off before comparing.
    EXPECT_EQ(o.data()["MTIME"], static_cast<std::int64_t>(std::floor(config_test::mtime(fx.path(user_path("alice.b"))))));
    EXPECT_EQ(L::loadovuserfile("alice.b").data(), o.data());
    EXPECT_EQ(L::load_or_die("alice.b").data(), o.data());
    EXPECT_EQ(L::load_if_exists("alice.b")->data(), o.data());

    EXPECT_TRUE(L::load("nobody-here").empty());
    EXPECT_TRUE(L::load("empty").empty());
    EXPECT_FALSE(L::load_if_exists("nobody-here").has_value());
    EXPECT_FALSE(L::load_if_exists("empty").has_value());
    // load_or_die tells two failures apart: a well-formed name without a file gives UserNotFound,
    // while a malformed name gives InvalidUsername. load answers both with an empty object.
    EXPECT_THROW(L::load_or_die("nobody-here"), Orvane::Validate::UserNotFound);

    for (const auto& bad : BAD_NAMES) {
        EXPECT_TRUE(L::load(bad).empty()) << bad;
        EXPECT_THROW(L::load_or_die(bad), Orvane::Validate::InvalidUsername) << bad;
        EXPECT_FALSE(H::has_ovuser_file(bad)) << bad;
        EXPECT_FALSE(H::has_readable_ovuser_file(bad)) << bad;
    }

    // The panel's own account has built-in data without a file.
    const auto sys = L::load("orvane");
    EXPECT_EQ(sys.username(), "orvane");
    EXPECT_EQ(sys.data()["DOMAINS"], json::array());
    EXPECT_EQ(sys.data()["RS"], "basic");

    // Another path instead of the account's file.
    fx.write("/etc/other-data", "DNS=other.example\n");
    // The name stays alice.b while the data comes from the given path.
    EXPECT_EQ(L::load("alice.b", {.file = fx.path("/etc/other-data")}).data()["DOMAIN"], "other.example");
    // load_file takes a path instead of a name and throws when the file cannot be opened.
    EXPECT_THROW(L::load_file(fx.path("/etc/none")), Orvane::Exception::IO::FileOpenError);
}

TEST(OvUser, ExistenceAndReadability) {
    AccountsFixture fx;
    fx.add_user(AccountsFixture::User::named("dave", 1004, "dave.example"));
    fx.write(user_path("empty"), "");
    // Owned by root with mode 0600, so uid 1004 can see that the file exists but cannot read it.
    // The two checks must therefore disagree about it.
    fx.write(user_path("secret"), "DNS=s.example\n", 0600);
    EXPECT_TRUE(H::has_ovuser_file("dave"));
    EXPECT_TRUE(H::has_readable_ovuser_file("dave"));
    EXPECT_FALSE(H::has_ovuser_file("empty"));
    EXPECT_FALSE(H::has_ovuser_file("nobody-here"));
    EXPECT_TRUE(AccountsFixture::run_as(1004, 1004, [] {
        return H::has_ovuser_file("secret") && !H::has_readable_ovuser_file("secret") &&
               H::has_readable_ovuser_file("dave");
    }));
}

TEST(OvUser, CacheIsUsedOnlyForTheFileAsItIs) {
    AccountsFixture fx;
    fx.add_user(AccountsFixture::User::named("erin", 1005, "erin.example"));
    const std::string file = fx.path(user_path("erin"));
    const std::string cache = *Orvane::ConfigFiles::orvane_user_cache_file("erin");
    // A whole second in the past leaves room to place cache times and later file changes around it
    // without reaching the present.
    const double base = std::floor(config_test::now()) - 100;
    config_test::set_time(file, base);

    // Root writes the cache: 0640, the account file's group.
    const auto first = L::load("erin");
    ASSERT_TRUE(config_test::exists(cache));
    EXPECT_EQ(config_test::mode_of(cache), 0640u);
    EXPECT_EQ(config_test::mode_of(Orvane::ConfigFiles::orvane_users_cache_path()), 0711u);
    struct stat st {};
    ::stat(file.c_str(), &st);
    // Changes the group so that the rebuilt cache shows where its own group comes from. The old
    // cache has to go first, or the next load could use it instead of writing another.
    ASSERT_EQ(::chown(file.c_str(), 0, 1005), 0);
    L::clear_cache("erin");
    EXPECT_FALSE(config_test::exists(cache));
    config_test::set_time(file, base);
    L::load("erin");
    ::stat(cache.c_str(), &st);
    EXPECT_EQ(st.st_gid, 1005u);

    // Mark the cache so that its use shows.
    auto marked = [&](double when) {
        json c = Orvane::JSON::LoadFile(cache);
        c["MARK"] = "cached";
        std::ofstream(cache, std::ios::trunc) << Orvane::JSON::Dump(c);
        config_test::set_time(cache, when);
    };
    marked(base + 1);
    EXPECT_EQ(L::load("erin").data().value("MARK", ""), "cached");
    // Even when the cache answers, MTIME is the account file's time, base, and not the cache's
    // base + 1.
    EXPECT_EQ(L::load("erin").data()["MTIME"], static_cast<std::int64_t>(base));

    marked(config_test::now() + 3600);  // from the future
    EXPECT_FALSE(L::load("erin").data().contains("MARK"));

    // A rewrite within the same second (and same size) is seen.
    marked(base + 1);
    std::ofstream(file, std::ios::trunc) << "DNS=erin.other\n";
    // The cache at base + 1 is still newer than the file at base + 0.5, so asking only which is
    // newer would wrongly accept it.
    config_test::set_time(file, base + 0.5);
    const auto again = L::load("erin");
    EXPECT_FALSE(again.data().contains("MARK"));
    EXPECT_EQ(again.data()["DOMAIN"], "erin.other");

    // A cache of another version is removed.
    json c = Orvane::JSON::LoadFile(cache);
    c["__CACHE_DATA_VERSION"] = L::CACHE_DATA_VERSION + 1;
    c["MARK"] = "old";
    std::ofstream(cache, std::ios::trunc) << Orvane::JSON::Dump(c);
    // A recent time that is not in the future leaves the version as the reason for refusal. The
    // load then writes a cache with the current version.
    config_test::set_time(cache, config_test::now() - 1);
    EXPECT_FALSE(L::load("erin").data().contains("MARK"));
    EXPECT_EQ(Orvane::JSON::LoadFile(cache).value("__CACHE_DATA_VERSION", 0), L::CACHE_DATA_VERSION);
    // The version belongs to the cache file and is not part of the data handed to callers.
    EXPECT_FALSE(first.data().contains("__CACHE_DATA_VERSION"));

    // A plain file in place of the cache directory is moved aside.
    std::filesystem::remove_all(Orvane::ConfigFiles::orvane_users_cache_path());
    // The cache path is now a regular file, which a plain mkdir would trip over.
    fx.write(Orvane::ConfigFiles::orvane_users_cache, "junk");
    EXPECT_TRUE(L::create_users_cache_dir());
    EXPECT_TRUE(config_test::exists(Orvane::ConfigFiles::orvane_users_cache_path() + ".bak"));
}

TEST(OvUser, LockedLoadAndTheRememberedCurrentUser) {
    AccountsFixture fx;
    fx.add_user(AccountsFixture::User::named("fay", 1006, "fay.example"));
    const std::string file = fx.path(user_path("fay"));
    {
        // The result carries the data, the open handle and the lock together, and the lock lasts
        // until the caller passes handle and lock to safeclose.
        auto locked = L::_load_locked("fay");
        ASSERT_TRUE(locked.has_value());
        EXPECT_EQ(locked->data.data()["DOMAIN"], "fay.example");
        // The handle stands at the start again after reading, ready for a caller to read or write
        // from the beginning.
        EXPECT_EQ(::lseek(locked->fh.get(), 0, SEEK_CUR), 0);
        EXPECT_TRUE(Orvane::SafeFile::is_locked(file));
        Orvane::SafeFile::safeclose(locked->fh, &locked->lock);
    }
    EXPECT_FALSE(Orvane::SafeFile::is_locked(file));
    EXPECT_FALSE(L::_load_locked("..").has_value());

    const auto& a = L::CurrentUser::load("fay");
    EXPECT_EQ(a.data()["DOMAIN"], "fay.example");
    ::unlink(file.c_str());
    // The file has been unlinked, so this answer can only come from memory. After _reset the load
    // goes back to the disk and finds nothing.
    EXPECT_EQ(L::CurrentUser::load("fay").data()["DOMAIN"], "fay.example");
    L::CurrentUser::_reset();
    EXPECT_TRUE(L::CurrentUser::load("fay").empty());
}

TEST(OvUser, AccountLookupsUseTheseLoaders) {
    AccountsFixture fx;
    auto gina = AccountsFixture::User::named("gina", 1007, "Gina.Example");
    gina.domains = {"Second.Example"};
    fx.add_user(gina);
    // Account code reaches the loaders through this hook table, so the test checks that its
    // entries lead to the real ones. A missing account comes back as an empty optional, and domain
    // names arrive in lower case.
    const auto& hooks = Orvane::AcctUtils::Hooks::get();
    EXPECT_TRUE(hooks.has_ovuser_file("gina"));
    auto data = hooks.loadovuserfile("gina");
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ((*data)["DOMAIN"], "gina.example");
    EXPECT_EQ((*data)["DOMAINS"], json::array({"second.example"}));
    EXPECT_FALSE(hooks.loadovuserfile("nobody-here").has_value());
    EXPECT_EQ(hooks.loadovconf()["acctrevive"], "1");
}
