/*
 * Checks the quota line that set_maildirsize_quota writes at the top of a mailbox's maildirsize
 * file, and the per-address flag kept by SuspendedIncoming. A MailAccount fixture comes first in
 * each test, because its hooks decide for which account and home the library works. The tests then
 * call the library, which sees paths below /home/mbx, and read the outcome back through the
 * fixture root. One test lets the maildrop tools use the same mailbox, so that the file is also
 * judged by a foreign reader.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "MailFixture.hpp"
#include "Orvane/Email/Maildir.hpp"
#include "Orvane/Email/SuspendedIncoming.hpp"
#include "Orvane/Exception.hpp"

namespace {

namespace Maildir = Orvane::Email::Maildir;
using json = nlohmann::json;
using mail_test::MailAccount;

// Both paths are written as the account sees them. Anything that goes straight to the system, such
// as stat or a shell command, needs acct.path() around them first.
constexpr const char* BOX = "/home/mbx/mail/mbx.example/bob";
constexpr const char* SIZE_FILE = "/home/mbx/mail/mbx.example/bob/maildirsize";

// Returns the exit code of a shell command, or -1 when it could not be started or died from a
// signal, so neither can pass for the expected 0 or 77.
int run(const std::string& cmd) {
    const int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

class EmailMaildir : public ::testing::Test {
protected:
    void SetUp() override { acct.mkdir_owned(BOX); }
    // Without a line end, find gives npos and the whole text is returned; a missing file reads as
    // an empty string. Both then fail the comparison instead of crashing the test.
    std::string first_line() const {
        const std::string t = acct.read(SIZE_FILE);
        return t.substr(0, t.find('\n'));
    }
    MailAccount acct;
};

TEST_F(EmailMaildir, QuotaTable) {
    struct Case {
        json quota;
        std::string line;
    };
    // Quotas are in MiB and the file holds bytes: 1024 * 1048576 = 1073741824. The largest quota,
    // 4294967296 MiB, would be 4503599627370496 bytes and is written one byte lower, while one MiB
    // more counts as unlimited, "0S". Fractions are cut off, so "1024.9" gives the same line as
    // 1024.
    const Case cases[] = {
        {0, "0S"},
        {"UNLIMITED", "0S"},
        {"no Unlimited here", "0S"},
        {nullptr, "0S"},
        {-5, "0S"},
        {4294967297.0, "0S"},
        {4294967296.0, "4503599627370495S"},
        {1024, "1073741824S"},
        {"1024.9", "1073741824S"},
    };
    // The cases share one mailbox, so from the second case on the call replaces a line that is
    // already there.
    for (const auto& c : cases) {
        const auto r = Maildir::set_maildirsize_quota("bob", "mbx.example", c.quota, true);
        ASSERT_TRUE(r && r->status == 1) << c.quota.dump() << (r ? r->message : "");
        EXPECT_EQ(first_line(), c.line) << c.quota.dump();
    }
    EXPECT_EQ(Maildir::get_max_email_quota_mib(), 4294967296);
    EXPECT_EQ(Maildir::get_default_email_quota_mib(), 32768);
}

TEST_F(EmailMaildir, UsageLinesKeptWithoutStaleBytes) {
    // The old first line has 21 characters and the new one 8, so a rewrite in place without
    // truncation would leave old bytes behind the usage lines.
    acct.fx.write(SIZE_FILE, "99999999999999999999S\n1200 3\n-200 -1\n");
    // The fixture wrote the file as the test's own user; the account must own it before the
    // library works on it with the account's ids.
    acct.chown_tree(BOX);
    ASSERT_EQ(Maildir::set_maildirsize_quota("bob", "mbx.example", 1, true)->status, 1);
    EXPECT_EQ(acct.read(SIZE_FILE), "1048576S\n1200 3\n-200 -1\n");
    struct stat st {};
    ASSERT_EQ(::stat(acct.path(SIZE_FILE).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, mail_test::MBX_UID) << "written with the account's ids";
}

TEST_F(EmailMaildir, PlantedLinkIsLeftAlone) {
    acct.fx.write("/etc/important", "keep me\n");
    std::filesystem::create_symlink(acct.path("/etc/important"), acct.path(SIZE_FILE));
    const auto r = Maildir::set_maildirsize_quota("bob", "mbx.example", 10, true);
    ASSERT_TRUE(r);
    // The refusal comes as a result with status 0 and a message, not as an exception, and the link
    // itself must survive as well as its target.
    EXPECT_EQ(r->status, 0);
    EXPECT_FALSE(r->message.empty());
    EXPECT_EQ(acct.read("/etc/important"), "keep me\n");
    EXPECT_TRUE(std::filesystem::is_symlink(acct.path(SIZE_FILE)));
}

TEST_F(EmailMaildir, NothingInDemoModeOrWithoutNames) {
    // The hooks read `who` at each call, so changing the member takes effect without installing
    // the table again.
    acct.who.demo = true;
    EXPECT_FALSE(Maildir::set_maildirsize_quota("bob", "mbx.example", 10, true));
    EXPECT_FALSE(acct.exists(SIZE_FILE));
    acct.who.demo = false;
    EXPECT_FALSE(Maildir::set_maildirsize_quota("", "mbx.example", 10, true));
    // There are two kinds of refusal: demo mode and an empty name give no result at all, while a
    // name with a forbidden character gives a result with status 0.
    const auto refused = Maildir::set_maildirsize_quota("bo+b", "mbx.example", 10, true);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 0);
    EXPECT_THROW(Maildir::_find_maildirsize_file("..", "mbx.example"), Orvane::Exception::Error);
    // The main account's file lies directly in the mail directory, with no domain or user part,
    // and the returned path does not carry the fixture root.
    EXPECT_EQ(Maildir::_find_maildirsize_file("_mainaccount", "mbx.example"), "/home/mbx/mail/maildirsize");
}

// The independent Maildir++ implementation reads and writes the same file.
TEST_F(EmailMaildir, MaildropAgrees) {
    if (access("/usr/bin/maildirmake.maildrop", X_OK) != 0) GTEST_SKIP() << "maildrop is not installed";
    const std::string box = acct.path(BOX);
    // SetUp has already made the directory, and maildirmake has to create the mailbox itself.
    std::filesystem::remove_all(box);
    ASSERT_EQ(run("/usr/bin/maildirmake.maildrop " + box), 0);
    ASSERT_EQ(run("/usr/bin/maildirmake.maildrop -q 5000000S " + box), 0);
    acct.chown_tree(BOX);
    ASSERT_EQ(Maildir::set_maildirsize_quota("bob", "mbx.example", 1, true)->status, 1);
    EXPECT_EQ(first_line(), "1048576S");

    const std::string msg = acct.path("/big.eml");
    {
        std::ofstream out(msg);
        out << "Subject: big\n\n";
        // 32768 lines of 64 bytes make 2 MiB, twice the limit of 1 MiB set above.
        for (int i = 0; i < 2 * 1024 * 16; ++i) out << std::string(63, 'x') << "\n";
    }
    // deliverquota exits with 77 when the message would exceed the quota. The same message must
    // pass once the limit is lifted below.
    EXPECT_EQ(run("/usr/sbin/deliverquota.maildrop " + box + " < " + msg + " >/dev/null 2>&1"), 77);
    ASSERT_EQ(Maildir::set_maildirsize_quota("bob", "mbx.example", "unlimited", true)->status, 1);
    EXPECT_EQ(run("/usr/sbin/deliverquota.maildrop " + box + " < " + msg + " >/dev/null 2>&1"), 0);
    const std::string text = acct.read(SIZE_FILE);
    EXPECT_EQ(text.substr(0, text.find('\n')), "0S");
}

TEST(EmailSuspendedIncoming, FlagFiles) {
    MailAccount acct;
    Orvane::Email::SuspendedIncoming flag;
    EXPECT_FALSE(flag.is_on({"bob@mbx.example"}));
    EXPECT_TRUE(flag.set_on({"bob@mbx.example"}));
    EXPECT_TRUE(flag.is_on({"bob@mbx.example"}));
    EXPECT_FALSE(flag.is_on());
    EXPECT_FALSE(flag.is_on({"carol@mbx.example"}));
    EXPECT_TRUE(flag.set_off({"bob@mbx.example"}));
    EXPECT_FALSE(flag.is_on({"bob@mbx.example"}));
    // Each address breaks one rule: a second "@", an empty domain, no domain, a path in the local
    // part, and a domain that is a parent directory.
    for (const char* bad : {"a@b@mbx.example", "bob@", "bob", "../x@mbx.example", "bob@.."})
        EXPECT_THROW(flag.is_on({bad}), Orvane::Exception::InvalidParameter) << bad;
}

}  // namespace
