/*
 * Checks how the paths of a domain's passwd, shadow and quota files are put together from a home
 * and a domain, as plain strings with no file needed on disk.
 */
#include <gtest/gtest.h>

#include "Orvane/Email/Files.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Validate/Errors.hpp"

namespace Files = Orvane::Email::Files;

TEST(EmailFiles, DomainFilesLieInTheDomainsConfigurationDirectory) {
    EXPECT_EQ(Files::config_dir("/home/bob", "example.com"), "/home/bob/etc/example.com");
    EXPECT_EQ(Files::config_dir("/home/bob/", ""), "/home/bob/etc");
    EXPECT_EQ(Files::passwd_file("/home/bob", "example.com"), "/home/bob/etc/example.com/passwd");
    EXPECT_EQ(Files::shadow_file("/home/bob", "example.com"), "/home/bob/etc/example.com/shadow");
    EXPECT_EQ(Files::quota_file("/home/bob", ""), "/home/bob/etc/quota");
}

TEST(EmailFiles, DomainThatIsNotOnePathComponentIsRefused) {
    for (const char* bad : {"..", ".", "a/b", "../../etc"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Files::shadow_file("/home/bob", bad), Orvane::Validate::InvalidNodeName);
    }
    // The explicit length keeps the NUL inside the name; without it the view would end at "a", an
    // acceptable name.
    EXPECT_THROW(Files::passwd_file("/home/bob", std::string_view("a\0b", 3)), Orvane::Validate::InvalidNodeName);
}

TEST(EmailFiles, UnderFormsResolveTheHomeUnderTheRoot) {
    Orvane::Paths::set_root("/tmp/r");
    EXPECT_EQ(Files::shadow_file_under("/home/bob", "example.com"), "/tmp/r/home/bob/etc/example.com/shadow");
    // The root is shared by the whole process, so it is put back for later tests.
    Orvane::Paths::set_root("/");
}
