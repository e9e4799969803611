/*
 * Exercises a challenge that looks up a user's contact address, shows it obscured and compares the
 * typed answer with it. The fixture creates accounts and the salt directory, and stores() installs
 * hooks that stand in for the two contact stores until the destructor resets them. When no address
 * is found and fakes are allowed, the lookup gives an address derived from the user name and a
 * salt kept on disk. The same name thus gets the same fake as long as the salt stays, which is why
 * the salt's creation, repair and sharing between processes are tested too.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Orvane/ContactInfo/Challenge.hpp"
#include "Orvane/ContactInfo/Challenge/Fake.hpp"
#include "Orvane/ContactInfo/Challenge/Hooks.hpp"
#include "Orvane/ContactInfo/Challenge/Obscure.hpp"
#include "Orvane/ContactInfo/Challenge/Salt.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Rand/Get.hpp"
#include "tests/support/AccountsFixture.hpp"

namespace Ch = Orvane::ContactInfo::Challenge;
using orvane_test::AccountsFixture;
using json = nlohmann::json;

namespace {

std::string salt_path(const AccountsFixture& fx) {
    return fx.path(std::string(Ch::Salt::BASEDIR) + "/" + Ch::Salt::SALT_FILE);
}

// A file that cannot be opened gives an empty string, so a missing file and an empty one look
// alike to the caller.
std::string read_file(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buf[256];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

TEST(Obscure, Pieces) {
    struct Case {
        const char* address;
        const char* obscured;
    } cases[] = {
        {"jonathan@example.com", "j—n@e—e.com"},
        {"ab@x.org", "a—@x—.org"},            // a one-character label gets a dash after it
        {"abcd@mail.example.net", "a—@m—.e—e.net"},
        {"abcde@host.io", "a—e@h—.io"},       // five characters keep their last one
        {"bob@localhost", "b—@localhost"},    // a one-label domain keeps its only label
        {"bob@example.com.", "b—@e—e.c—."},   // a trailing dot makes an empty top-level label
        {"jösé@bücher.de", "j—@b—r.de"},      // UTF-8: code points, not bytes
        {"éa@x.com", "é—@x—.com"},
        {"a+b@c@d.com", "a—@c—.com"},         // only the first at-sign splits
    };
    for (const auto& c : cases) EXPECT_EQ(Ch::Obscure::Email::obscure(c.address), c.obscured) << c.address;
    // An empty text and one without an at-sign have no parts to obscure, so both throw.
    EXPECT_THROW(Ch::Obscure::Email::obscure(""), Orvane::Exception::Generic);
    EXPECT_THROW(Ch::Obscure::Email::obscure("nobody"), Orvane::Exception::Generic);
}

class ChallengeTest : public ::testing::Test {
protected:
    AccountsFixture fx;

    ChallengeTest() {
        // The salt code does not create this directory itself, so it must exist before a fake is
        // asked for.
        fx.mkdir(Ch::Salt::BASEDIR, 0755);
        auto alice = AccountsFixture::User::named("alice", 5001, "alice.example");
        alice.data["CONTACTEMAIL"] = "Alice.Owner@example.org";
        fx.add_user(alice);
        fx.add_user(AccountsFixture::User::named("carol", 5002, "carol.example"));  // no contact field
        auto root = AccountsFixture::User::named("root", 0);
        // Root gets a system account but no account data file.
        root.account_data = false;
        fx.add_user(root);
        Orvane::Rand::Get::clear_pool();
    }
    // The hooks are shared by the whole process, and those left installed would reach the next
    // test.
    ~ChallengeTest() override { Ch::Hooks::reset(); }

    // The stores as the challenge sees them; the hooks run in the owner's child.
    void stores(std::map<std::string, std::string> alternate, std::map<std::string, std::string> custinfo,
                std::set<std::string> custinfo_throws = {}) {
        Ch::Hooks::Hooks h;
        // Both hooks capture their maps by value, since they run long after the arguments of
        // stores() are gone.
        h.lookup_user = [alternate](const std::string& user, const std::string& domain)
            -> std::optional<Ch::Hooks::SubAccountRecord> {
            auto it = alternate.find(user + "@" + domain);
            if (it == alternate.end()) return std::nullopt;
            return Ch::Hooks::SubAccountRecord{it->second};
        };
        h.fetch_addresses = [custinfo, custinfo_throws](const Ch::Hooks::FetchOptions& o) {
            if (custinfo_throws.count(o.username))
                throw Orvane::Exception::Generic("“[_1]” is not a sub-account of “[_2]”.", {o.username, o.ovuser});
            // The second address comes first in the list, so the code under test has to pick the
            // record by its name and not by its position.
            std::vector<json> records{{{"name", "second_email"}, {"value", "second@example.org"}}};
            auto it = custinfo.find(o.ovuser + "/" + o.username);
            // Only the owner's own set-up (initcp) finds its contact directory.
            if (it != custinfo.end() && o.ovhomedir == "/home/" + o.ovuser)
                records.push_back({{"name", "email"}, {"value", it->second}});
            else records.clear();
            return records;
        };
        Ch::Hooks::set(h);
    }
    // Fixes the contact type to email and allows a fake unless told otherwise.
    static Ch::Challenge make(const std::string& user, bool fake = true) {
        return Ch::Challenge({.user = user, .contact_type = "email", .include_fake = fake});
    }
};

TEST_F(ChallengeTest, ContactsOfEachKindOfAccount) {
    // The first map holds alternate addresses of sub-accounts, the second the owner's contact
    // store, whose values are HTML-encoded and must come out decoded.
    stores({{"info@carol.example", "Info.Alt@example.net"}},
           {{"carol/carol", "a&amp;b@example.com"}, {"carol/sales@carol.example", "sales&#39;s@example.com"}});
    struct Case {
        const char* user;
        const char* address;  // nullptr: the fake
    } cases[] = {
        {"alice", "Alice.Owner@example.org"},      // the account data's contact field
        {"carol", "a&b@example.com"},              // empty fields: the contact store, decoded
        {"root", nullptr},                         // the superuser is never asked
        {"nosuchuser", nullptr},                   // an unknown account is not asked either
        {"info@carol.example", "Info.Alt@example.net"},  // the record's alternate address
        {"sales@carol.example", "sales's@example.com"},  // no record address: the owner's store
        {"nobody@carol.example", nullptr},         // a hosted domain without that sub-account
        {"x@unhosted.example", nullptr},           // a domain without an owner
    };
    for (const auto& c : cases) {
        auto ch = make(c.user);
        const auto& contact = ch._lookup_contact();
        // is_fake gives 0 or 1 as a number. The found value is printed as well, to show which
        // source answered.
        EXPECT_EQ(contact.is_fake(), c.address ? 0 : 1) << c.user << " got " << contact.value();
        if (c.address) {
            EXPECT_EQ(contact.value(), c.address) << c.user;
            EXPECT_EQ(ch.verify(c.address), 1) << c.user;
        } else {
            // Even typing back the very address that the challenge made up must fail.
            EXPECT_EQ(ch.verify(contact.value()), 0) << c.user;  // a fake never verifies
        }
    }
}

TEST_F(ChallengeTest, AnswersAreComparedExactlyAndRaw) {
    stores({}, {{"carol/carol", "a&amp;b@example.com"}});
    auto alice = make("alice");
    // The letter case of the address survives in the obscured form, just as it counts in the
    // comparison.
    EXPECT_EQ(alice.get_obscured_contact(), "A—r@e—e.org");
    EXPECT_EQ(alice.verify("alice.owner@example.org"), 0);  // other letter case
    EXPECT_EQ(alice.verify("Alice.Owner@example.org "), 0);
    auto carol = make("carol");
    EXPECT_EQ(carol.verify("a&b@example.com"), 1);
    EXPECT_EQ(carol.verify("a&amp;b@example.com"), 1);  // the page's HTML-encoded form field
    // One level of HTML encoding is accepted, but two are not: decoding this answer once still
    // leaves an entity in place of the bare ampersand.
    EXPECT_EQ(carol.verify("a&amp;amp;b@example.com"), 0);
}

TEST_F(ChallengeTest, FailedLookupsFallBackToTheFakeOnlyWhenAllowed) {
    // The contact store throws for this sub-account, which is a failed lookup rather than one
    // without a result.
    stores({}, {}, {"ghost@carol.example"});
    auto with_fake = make("ghost@carol.example");
    EXPECT_EQ(with_fake._lookup_contact().is_fake(), 1);
    auto without = make("ghost@carol.example", false);
    // Without permission for a fake, the failure reaches the caller instead of being covered by a
    // made-up address. An unknown account likewise throws.
    EXPECT_THROW(without._lookup_contact(), Orvane::Exception::Error);
    auto unknown = make("nosuchuser", false);
    EXPECT_THROW(unknown._lookup_contact(), Orvane::Exception::Generic);

    EXPECT_THROW(Ch::Challenge({.user = ""}), Orvane::Exception::MissingParameter);
    EXPECT_THROW(Ch::Challenge({.user = "alice", .contact_type = "sms"}), Orvane::Exception::InvalidParameter);
    // Leaving out the type is allowed and selects EVERY_TYPE, while an unknown type throws.
    EXPECT_EQ(Ch::Challenge({.user = "alice"}).contact_type(), Ch::EVERY_TYPE);
    // The last argument is the fake flag and takes 0 or 1; 2 is refused.
    EXPECT_THROW(Ch::ContactObj("a@b", "email", 2), Orvane::Exception::InvalidParameter);
    EXPECT_THROW(Ch::ContactObj("a@b", "phone", 0), Orvane::Exception::InvalidParameter);
}

// The address from the digest that openssl's own HMAC gives.
std::string expected_fake(const std::string& name, const std::string& salt) {
    // The name is the HMAC key and the salt is the message. Both stand inside single quotes in the
    // shell command, so neither may contain one. sed strips the label before the hex digits.
    const std::string cmd = "printf %s '" + salt + "' | openssl dgst -sha256 -hmac '" + name + "' | sed 's/.*= //'";
    std::string hex;
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[128];
    while (p && std::fgets(buf, sizeof buf, p)) hex += buf;
    if (p) ::pclose(p);
    // Seven bytes need 14 hex digits. With fewer, for instance when openssl is absent, the
    // returned text matches no address and the test fails with a readable reason instead of an
    // exception from substr or stoul.
    if (hex.size() < 14) return "no digest";
    unsigned b[7];
    for (int i = 0; i < 7; ++i) b[i] = std::stoul(hex.substr(2 * i, 2), nullptr, 16);
    const auto& g = Ch::Fake::Email::GENERATION_PARAMETERS;
    // The first two bytes choose the visible ends of the local part. Bytes 27 and 40 give 27 % 26
    // = 1 and 40 % 36 = 4, so the letter at index 1, the filler and the character at index 4.
    std::string local = std::string(1, g.alphabet[b[0] % 26]) + std::string(Ch::Fake::Email::FILLER) + g.alphanum[b[1] % 36];
    // Byte 3 decides the kind of domain: 76 / 255 is about 0.298 and takes a well-known one,
    // chosen by byte 4, while 77 / 255 is about 0.302 and builds one from bytes 2 and 5 with the
    // first top-level domain.
    std::string domain = b[3] / 255.0 < 0.3 ? std::string(g.well_known_domains[b[4] % 5])
                                            : std::string(1, g.alphabet[b[2] % 26]) + std::string(Ch::Fake::Email::FILLER) +
                                                  g.alphabet[b[5] % 26] + "." + std::string(g.tlds[0]);
    return local + "@" + domain;
}

TEST_F(ChallengeTest, FakesAreHmacOfTheNameOverTheSalt) {
    // Read once up front; generate must use this same stored salt for the expected values to
    // agree.
    const std::string salt = Ch::Salt::get_salt();
    std::set<std::string> domains;
    for (const char* name : {"nosuchuser", "x@unhosted.example", "Zed", "a", "mallory99", "eve", "trent", "peggy"}) {
        const auto fake = Ch::Fake::Email::generate(name);
        EXPECT_EQ(fake.value(), expected_fake(name, salt)) << name;
        EXPECT_EQ(fake.is_fake(), 1);
        EXPECT_EQ(Ch::Fake::Email::generate(name).value(), fake.value());  // the same every visit
        domains.insert(fake.value().substr(fake.value().find('@')));
    }
    // Guards against a generator that gives every name the same domain.
    EXPECT_GT(domains.size(), 1u);
    // The same name under another salt must give another address, so the salt really enters the
    // digest.
    EXPECT_NE(Ch::Fake::Email::address_for("eve", salt), Ch::Fake::Email::address_for("eve", salt + "x"));
}

TEST_F(ChallengeTest, SaltIsMadeOnceAndRepaired) {
    const std::string path = salt_path(fx);
    const std::string salt = Ch::Salt::get_salt();
    EXPECT_EQ(salt.size(), Ch::Salt::SALT_LENGTH);
    EXPECT_EQ(salt.find_first_not_of(Orvane::Rand::Get::DEFAULT_CHARACTERS), std::string::npos);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A second call reads the stored salt back instead of making another.
    EXPECT_EQ(Ch::Salt::get_salt(), salt);
    EXPECT_EQ(read_file(path), salt);

    fx.write(std::string(Ch::Salt::BASEDIR) + "/" + Ch::Salt::SALT_FILE, salt + "\n", 0600);  // a line end is fine
    EXPECT_EQ(Ch::Salt::get_salt(), salt);
    // Texts of the wrong length, including one character too many and none at all, count as
    // damaged and are replaced.
    for (const std::string& bad : {std::string("abcde"), std::string("abcdefg"), salt + "x", std::string("")}) {
        // Mode 0644 is part of the damage: the replacement has to restore 0600 as well as the
        // content.
        fx.write(std::string(Ch::Salt::BASEDIR) + "/" + Ch::Salt::SALT_FILE, bad, 0644);
        const std::string fresh = Ch::Salt::get_salt();
        EXPECT_EQ(fresh.size(), Ch::Salt::SALT_LENGTH) << bad;
        EXPECT_NE(fresh, bad);
        EXPECT_EQ(read_file(path), fresh);
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << bad;
    }
}

TEST_F(ChallengeTest, RacingFirstRequestsShareOneSalt) {
    constexpr int N = 12;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < N; ++i) {
        // Each child starts without a salt on disk and may be the first to make one, so the
        // processes race for its creation.
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            std::string s;
            try {
                s = Ch::Salt::get_salt();
            } catch (...) {
                // A failure travels through the pipe like a salt. Next to real salts it makes the
                // set larger than one, and if all children fail, the comparison with the file
                // catches it.
                s = "failed";
            }
            s += "\n";
            // _exit leaves the child without running destructors or the rest of the test run,
            // which belong to the parent. Each line goes out in a single write, which a pipe keeps
            // in one piece for short data.
            _exit(::write(fds[1], s.data(), s.size()) == static_cast<ssize_t>(s.size()) ? 0 : 1);
        }
        children.push_back(pid);
    }
    ::close(fds[1]);
    // The parent has closed its own write end, so the read loop below sees the end of file once
    // the children are gone. Waiting before reading works as long as all the lines fit in the
    // pipe's buffer.
    for (pid_t pid : children) ::waitpid(pid, nullptr, 0);
    std::string all;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) all.append(buf, n);
    ::close(fds[0]);
    std::set<std::string> salts;
    // Cuts the text at line feeds; equal salts collapse in the set, so twelve agreeing children
    // leave one entry.
    for (std::size_t pos = 0, end; (end = all.find('\n', pos)) != std::string::npos; pos = end + 1)
        salts.insert(all.substr(pos, end - pos));
    ASSERT_EQ(salts.size(), 1u) << all;
    EXPECT_EQ(*salts.begin(), read_file(salt_path(fx)));
}

TEST_F(ChallengeTest, AStateDirectoryThatCannotBeWrittenFailsClosed) {
    // Removes the whole directory, so there is nowhere to read a salt from or to store a new one.
    std::system(("rm -rf '" + fx.path(Ch::Salt::BASEDIR) + "'").c_str());
    EXPECT_THROW(Ch::Salt::get_salt(), Orvane::Exception::Error);
    auto ch = make("nosuchuser");
    // Fakes are allowed here, yet the lookup throws: without a stored salt a made-up address could
    // not be repeated on the next visit, so none is given.
    EXPECT_THROW(ch._lookup_contact(), Orvane::Exception::Error);
}

}  // namespace
