/*
 * Covers autoresponder counts, mailing list names and lookups, and the question whether a mail
 * user has lists delegated to them. A list is a directory named list_domain, and the tests make
 * such directories to see what the lookups answer. Account data is read through acct.who, so
 * clearing its home or domains makes the calls that need them throw. The delegate tests run first
 * with openers that fail, then with privileges really saved to disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "MailFixture.hpp"
#include "Orvane/Email/Autoresponders.hpp"
#include "Orvane/Email/Lists.hpp"
#include "Orvane/Email/PrivsStore.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Mailman/Delegates.hpp"
#include "Orvane/Mailman/Filesys.hpp"
#include "Orvane/Mailman/NameUtils.hpp"
#include "Orvane/Registry.hpp"

namespace {

using mail_test::MailAccount;
namespace Filesys = Orvane::Mailman::Filesys;
namespace NameUtils = Orvane::Mailman::NameUtils;

TEST(EmailAutoresponders, CountsTheTwoEndings) {
    MailAccount acct;
    EXPECT_EQ(Orvane::Email::Autoresponders::count(), 0) << "no directory";
    for (const char* f : {"a@mbx.example.json", "a@mbx.example.conf", "b@mbx.example.json", "notes.txt"})
        acct.fx.write(std::string("/home/mbx/.autorespond/") + f, "");
    EXPECT_EQ(Orvane::Email::Autoresponders::count(), 3);
    acct.who.home.clear();
    EXPECT_THROW(Orvane::Email::Autoresponders::get_dir(), Orvane::Exception::Error);
}

TEST(EmailLists, NamesOfTheAccountsDomainsAndDiskUse) {
    MailAccount acct;
    EXPECT_TRUE(Orvane::Email::Lists::get_names().empty()) << "no lists directory";
    for (const char* l : {"news_mbx.example", "team_two.example", "other_elsewhere.example", "under_score_mbx.example"})
        acct.fx.mkdir(Filesys::MAILING_LISTS_DIR() + "/" + l);
    auto names = Orvane::Email::Lists::get_names();
    // Directory order is not fixed, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"news@mbx.example", "team@two.example", "under_score@mbx.example"}));

    EXPECT_EQ(Orvane::Email::Lists::get_total_disk_usage(), 0);
    acct.fx.write("/var/orvane/userdata/mbx/mailman-disk-usage", "12345\n");
    EXPECT_EQ(Orvane::Email::Lists::get_total_disk_usage(), 12345);

    // This lookup goes by the domains it is given and not by those of the account, so the list at
    // elsewhere.example is found too.
    const auto ids = Filesys::get_list_ids_for_domains({"two.example", "elsewhere.example"});
    EXPECT_EQ(ids.status, 1);
    EXPECT_EQ(ids.ids.size(), 2u);
    // Finding nothing is still a success: status 1 with no ids.
    const auto none = Filesys::get_suspended_list_ids_for_domains({"two.example"});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.ids.empty());

    acct.who.domains.clear();
    EXPECT_THROW(Orvane::Email::Lists::get_names(), Orvane::Exception::Error);
}

TEST(MailmanNames, ParseMakeNormalizeValidate) {
    struct Case {
        std::string name;
        bool parses;
    };
    // The part after the separator needs no dot: nine letters parse, while the two of list_ab do
    // not. The length limit counts the whole name, so 240 + 1 + 9 = 250 is the longest accepted.
    const Case cases[] = {
        {"list_example.com", true}, {"a_b.c", true},    {"list_ab", false},  {"_example.com", false},
        {"abcd", false},           {"nosep.example", false},
        {std::string(240, 'l') + "_" + std::string(9, 'd'), true},   // 250
        {std::string(241, 'l') + "_" + std::string(9, 'd'), false},  // 251
    };
    for (const auto& c : cases) EXPECT_EQ(NameUtils::_parse_name(c.name).has_value(), c.parses) << c.name;
    const std::pair<std::string, std::string> parsed("my_list", "example.com");
    EXPECT_EQ(NameUtils::parse_name("my_list_example.com"), parsed);
    // _parse_name reports a bad name with an empty optional, whereas parse_name throws.
    EXPECT_THROW(NameUtils::parse_name("x"), Orvane::Exception::InvalidParameter);
    EXPECT_EQ(NameUtils::make_name("list", "example.com"), "list_example.com");
    EXPECT_THROW(NameUtils::make_name("", "example.com"), Orvane::Exception::MissingParameter);
    // Leading directories are dropped, "@" becomes "_" and letters are lowered.
    EXPECT_EQ(NameUtils::normalize_name("/some/where/My@Example.COM"), "my_example.com");
    EXPECT_EQ(NameUtils::normalize_name(""), "");
    EXPECT_EQ(NameUtils::is_valid_name("list_example.com"), 1);
    EXPECT_EQ(NameUtils::is_valid_name("li$t_example.com"), 0);
    EXPECT_EQ(NameUtils::is_valid_name("list_not a domain"), 0);
    EXPECT_THROW(Filesys::get_list_dir("x/.."), Orvane::Exception::InvalidParameter);
    EXPECT_THROW(Filesys::get_list_dir("."), Orvane::Exception::InvalidParameter);
}

TEST(MailmanFilesys, ExistenceTests) {
    MailAccount acct;
    acct.fx.mkdir(Filesys::MAILING_LISTS_DIR() + "/news_mbx.example");
    acct.fx.mkdir(Filesys::SUSPENDED_LISTS_DIR() + "/old_mbx.example");
    EXPECT_EQ(Filesys::does_list_exist("news", "mbx.example"), 1);
    EXPECT_EQ(Filesys::does_list_exist("NEWS", "MBX.example"), 1) << "names are normalised";
    EXPECT_EQ(Filesys::does_list_exist("gone", "mbx.example"), 0);
    // A name that is not acceptable gives nullopt, which differs from 0 for a good name with no
    // list. An empty name throws instead.
    EXPECT_EQ(Filesys::does_list_exist(".news", "mbx.example"), std::nullopt);
    EXPECT_EQ(Filesys::does_list_exist("a/b", "mbx.example"), std::nullopt);
    EXPECT_THROW(Filesys::does_list_exist("", "mbx.example"), Orvane::Exception::MissingParameter);
    EXPECT_EQ(Filesys::does_full_list_exist("news_mbx.example"), 1);
    EXPECT_EQ(Filesys::does_full_list_exist("..x"), std::nullopt);
    EXPECT_EQ(Filesys::does_full_suspended_list_exist("old_mbx.example"), 1);
    EXPECT_EQ(Filesys::does_full_suspended_list_exist("news_mbx.example"), 0);
}

TEST(MailmanDelegates, AnswersAndRefusals) {
    MailAccount acct;
    int opened = 0;
    // Both openers are replaced by ones that count the call and throw, so opened shows how far
    // each request got.
    Orvane::Registry::Override counting({std::string(Orvane::Email::PrivsStore::MODULE), {}, {},
                                         Orvane::Email::PrivsStore::Interface{
                                             [&](const std::string&) -> std::unique_ptr<Orvane::Email::PrivsStore> {
                                                 ++opened;
                                                 throw Orvane::Exception::Generic("no writer");
                                             },
                                             [&](const std::string&) -> std::unique_ptr<Orvane::Email::PrivsStore> {
                                                 ++opened;
                                                 throw Orvane::Exception::Generic("no reader");
                                             }}});
    auto own = Orvane::Mailman::Delegates::has_delegated_mailman_lists("mbx");
    EXPECT_EQ(own.status, 1);
    EXPECT_EQ(own.has_lists, 0);
    EXPECT_EQ(opened, 0) << "the account itself never opens the privileges";
    // An empty user, a name without a domain and a foreign domain are turned away before the
    // privileges are opened.
    for (const char* bad : {"", "nodomain", "a@elsewhere.example"})
        EXPECT_EQ(Orvane::Mailman::Delegates::has_delegated_mailman_lists(bad).status, 0) << bad;
    EXPECT_EQ(opened, 0);
    const auto failed = Orvane::Mailman::Delegates::has_delegated_mailman_lists("a@mbx.example");
    EXPECT_EQ(failed.status, 0);
    // Two attempts to open are made, and the exceptions end as status 0 instead of reaching the
    // caller.
    EXPECT_EQ(opened, 2);
}

TEST(MailmanDelegates, ThroughTheStoredPrivileges) {
    MailAccount acct;
    acct.mkdir_owned("/home/mbx/etc/mbx.example");
    {
        // The block destroys the writer before the privileges are read again below.
        auto w = Orvane::Email::PrivsStore::open_writer("mbx.example");
        w->add_mailman_delegates("news_mbx.example", {"a@mbx.example", "b@mbx.example"});
        EXPECT_TRUE(w->save().first);
    }
    auto yes = Orvane::Mailman::Delegates::has_delegated_mailman_lists("a@mbx.example");
    EXPECT_EQ(yes.status, 1);
    EXPECT_EQ(yes.has_lists, 1);
    EXPECT_EQ(Orvane::Mailman::Delegates::has_delegated_mailman_lists("c@mbx.example").has_lists, 0);
    {
        auto w = Orvane::Email::PrivsStore::open_writer("mbx.example");
        w->remove_mailman_delegate_from_all_lists("a@mbx.example");
        w->abort();
    }
    EXPECT_EQ(Orvane::Mailman::Delegates::has_delegated_mailman_lists("a@mbx.example").has_lists, 1) << "aborted";
    struct stat st {};
    ASSERT_EQ(::stat(acct.path("/home/mbx/etc/mbx.example/email_privs.json").c_str(), &st), 0);
    // Masking with 0777 drops the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
