/*
 * Checks how the operating system is identified from /etc/os-release, how that identity is kept in
 * a symbolic link, and how the OS facade answers from it. Whether the link or the release file is
 * read depends on which is newer, so the tests set file times explicitly where that matters. The
 * facade keeps its own copy too, which has to be dropped before another release file is tried.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include <gtest/gtest.h>

#include "Orvane/Exception.hpp"
#include "Orvane/LoadModule.hpp"
#include "Orvane/OS.hpp"
#include "Orvane/OS/Detect.hpp"
#include "Orvane/Registry.hpp"
#include "tests/support/AccountsFixture.hpp"

namespace {

namespace Detect = Orvane::OS::Detect;
using Detect::Identity;

TEST(OSDetect, ReleaseFilesParse) {
    // Of repeated keys the first one counts, missing version parts become "0", and parts after the
    // third are ignored. Numbers stay text, so 22.04 keeps its "04"; the 3 is added from the
    // longer VERSION.
    struct Case {
        const char* text;
        Identity want;
    } cases[] = {
        {"NAME=\"AlmaLinux\"\nVERSION=\"9.4 (Seafoam Ocelot)\"\nID=\"almalinux\"\nVERSION_ID=\"9.4\"\n",
         {"linux", "almalinux", "9", "4", "0"}},
        {"ID=debian\nVERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\n", {"linux", "debian", "12", "0", "0"}},
        {"ID='ubuntu'\nVERSION_ID='22.04'\nVERSION='22.04.3 LTS (Jammy Jellyfish)'\n",
         {"linux", "ubuntu", "22", "04", "3"}},
        {"ID = rocky\nVERSION = \"8.10.1 (Green Obsidian)\"\n", {"linux", "rocky", "8", "10", "1"}},
        {"ID=first\nID=second\nVERSION_ID=1.2.3.4.5\nVERSION=1\n", {"linux", "first", "1", "2", "3"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Detect::parse_release(c.text, false), c.want) << c.text;
    // With the flag set, the distribution is reported as derived whatever ID says.
    EXPECT_EQ(Detect::parse_release("ID=almalinux\nVERSION_ID=9.4\n", true).distro, Detect::DERIVED_DISTRO);

    // Besides missing fields, a "|" in a value is refused, since that character separates the
    // fields in the cache link.
    for (const char* bad : {"", "ID=debian\n", "VERSION_ID=12\n", "ID=deb|ian\nVERSION_ID=12\n",
                            "ID=debian\nVERSION_ID=12|1\n"})
        EXPECT_THROW(Detect::parse_release(bad, false), Orvane::Exception::Generic) << bad;
    // The argument has to be the CONFIRMATION value, so the function is not called by accident.
    EXPECT_THROW(Detect::get_os_info("please"), Orvane::Exception::InvalidParameter);
}

class OSCache : public ::testing::Test {
protected:
    void SetUp() override {
        fx.write("/etc/os-release", "ID=debian\nVERSION_ID=\"12\"\n");
        // Dated 100 seconds back, so a cache link made during the test is newer than the file.
        fx.set_mtime("/etc/os-release", std::time(nullptr) - 100);
    }
    orvane_test::AccountsFixture fx;
};

TEST_F(OSCache, TheIdentityIsKeptInALinkUntilTheReleaseFileChanges) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser writes the cache";
    EXPECT_EQ(Detect::get_os_info(Detect::CONFIRMATION), (Identity{"linux", "debian", "12", "0", "0"}));
    char target[128] = {};
    // readlink adds no terminating zero. The buffer starts zeroed and one byte is held back, so
    // the target is always a proper string.
    ASSERT_GT(::readlink(fx.path(Detect::CACHE_LINK).c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "linux|debian|12|0|0");

    // Another process reads the link, not the file, while the file is older.
    fx.write("/etc/os-release", "this would not parse\n");
    fx.set_mtime("/etc/os-release", std::time(nullptr) - 100);
    // The file no longer parses, so the right answer can only come from the link.
    EXPECT_EQ(Detect::get_os_info(Detect::CONFIRMATION).distro, "debian");

    // A newer release file is read again.
    fx.write("/etc/os-release", "ID=ubuntu\nVERSION_ID=24.04\n");
    fx.set_mtime("/etc/os-release", std::time(nullptr) + 100);
    // The file is now dated later than the link, which makes the link stale.
    EXPECT_EQ(Detect::get_os_info(Detect::CONFIRMATION), (Identity{"linux", "ubuntu", "24", "04", "0"}));

    // The override pins the kept identity.
    ASSERT_EQ(::symlink("custom", fx.path(Detect::OVERRIDE_LINK).c_str()), 0);
    fx.write("/etc/os-release", "ID=almalinux\nVERSION_ID=9.4\n");
    fx.set_mtime("/etc/os-release", std::time(nullptr) + 200);
    // The release file is newer again and names another system, yet the identity stored last is
    // returned.
    EXPECT_EQ(Detect::get_os_info(Detect::CONFIRMATION).distro, "ubuntu");
    Detect::remove_links();
    struct stat st {};
    // lstat looks at the link itself. Its target is not a real file, so stat would fail even if
    // the link were still there.
    EXPECT_NE(::lstat(fx.path(Detect::CACHE_LINK).c_str(), &st), 0);
}

TEST_F(OSCache, TheFacadeForwardsKnownPropertiesToTheDistributionClass) {
    // The module has to be registered before it can be loaded by name.
    const bool policy = Orvane::Registry::add({std::string(Orvane::OS::TEST_POLICY_MODULE), {}, {}, {}});
    ASSERT_TRUE(policy);
    Orvane::LoadModule::load_named_module(Orvane::OS::TEST_POLICY_MODULE);
    // Drops an identity kept from earlier, so the fixture's Debian file is used.
    Orvane::OS::clear_cache();
    EXPECT_EQ(Orvane::OS::distro(), "debian");
    EXPECT_EQ(Orvane::OS::major(), "12");
    EXPECT_EQ(Orvane::OS::pam_file_controlling_crypt_algo(), "common-password");
    EXPECT_EQ(Orvane::OS::get("is_apt_based"), true);
    EXPECT_TRUE(Orvane::OS::list_contains_value("etc_shadow_groups", "shadow"));
    // The property exists but is a single value and not a list, which is an error and not a plain
    // false.
    EXPECT_THROW(Orvane::OS::list_contains_value("package_manager", "apt"), Orvane::Exception::Generic);
    EXPECT_THROW(Orvane::OS::get("no_such_property"), Orvane::Exception::Generic);
    EXPECT_THROW(Orvane::OS::get("mariadb_packages"), Orvane::Exception::Generic);  // known, not answered
    EXPECT_NO_THROW(Orvane::OS::assert_unreachable_on_ubuntu());
    EXPECT_EQ(Orvane::OS::lookup_pretty_distro("almalinux"), "AlmaLinux");
    EXPECT_FALSE(Orvane::OS::lookup_pretty_distro("gentoo"));
    // The number has to be adjusted when a property is added or removed.
    EXPECT_EQ(Orvane::OS::supported_methods().size(), 160u);

    // An unknown distribution falls back to the plain Linux class.
    Orvane::OS::flush_disk_caches();
    fx.write("/etc/os-release", "ID=gentoo\nVERSION_ID=2.15\n");
    EXPECT_EQ(Orvane::OS::distro(), "gentoo");
    EXPECT_EQ(Orvane::OS::base_distro(), "linux");
    Orvane::OS::flush_disk_caches();
}

}  // namespace
