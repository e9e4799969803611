/*
 * Checks that an unprivileged account can have its domain's mail files given the right group and
 * mode through the wrapper service. The test prepares the files and the mail group as root, starts
 * the service, and makes the request from a process running as the account. It then examines the
 * files from outside, including the target of a planted link.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Orvane/Email/Config/Perms.hpp"
#include "Orvane/Exception.hpp"
#include "platform/Orvane/Wrapd/MailHandlers.hpp"
#include "tests/support/AccountsFixture.hpp"
#include "tests/support/WrapdFixture.hpp"

namespace {

using orvane_test::AccountsFixture;
constexpr uid_t PERM = 4242;
constexpr gid_t MAIL_GID = 8;

// The account asks the wrapper service to repair its domain's files; a link
// planted in place of one of them is not followed.
TEST(EmailConfigPerms, RepairsTheDomainsFilesThroughTheService) {
    AccountsFixture fx;
    fx.add_user(AccountsFixture::User::named("perm", PERM, "perm.example"));
    fx.append("/etc/passwd", "mail:x:8:8::/var/mail:/usr/sbin/nologin");
    fx.append("/etc/group", "mail:x:8:");
    // The file starts with mode 0600 and the account's group, so both the group and the mode have
    // to change for the test to pass.
    fx.write("/home/perm/etc/perm.example/shadow", "bob:x:1::::::\n", 0600);
    fx.write("/etc/target", "system\n", 0600);
    const std::string shadow = fx.path("/home/perm/etc/perm.example/shadow");
    // Giving files to another uid needs root, so the test stops here for an ordinary user.
    for (const char* p : {"/home/perm", "/home/perm/etc", "/home/perm/etc/perm.example"})
        ASSERT_EQ(::chown(fx.path(p).c_str(), PERM, PERM), 0);
    ASSERT_EQ(::chown(shadow.c_str(), PERM, PERM), 0);
    ASSERT_EQ(::symlink(fx.path("/etc/target").c_str(), fx.path("/home/perm/etc/perm.example/quota").c_str()), 0);
    // The passwd and group files were extended directly, so entries cached earlier would lack the
    // mail group.
    AccountsFixture::clear_caches();

    Orvane::Wrapd::register_mail_handlers();
    orvane_test::WrapdFixture wrapd;
    wrapd.start();
    EXPECT_THROW(Orvane::Email::Config::Perms::secure_mail_db_file("perm.example", 0), Orvane::Exception::Error)
        << "refused to the superuser";
    EXPECT_TRUE(AccountsFixture::run_as(PERM, PERM, [&] {
        // The descriptor is opened under the account's own ids, and the call receives it together
        // with the domain name.
        const int fd = ::open(shadow.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        Orvane::Email::Config::Perms::secure_mail_db_file("perm.example", fd);
        ::close(fd);
        return true;
    }));
    struct stat st {};
    ASSERT_EQ(::stat(shadow.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, MAIL_GID);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // The planted "quota" link points at this file; had it been followed, the group would be 8 or
    // the mode 0640.
    ASSERT_EQ(::stat(fx.path("/etc/target").c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

}  // namespace
