/*
 * Checks the hashes from Auth::Generate against the openssl passwd command and the system's
 * crypt_rn. One test fixes the salt so that outputs can be compared exactly, another takes the
 * algorithm from the cached system setting and lets the salt vary, and a third expects passwords
 * with NUL bytes to be refused. The cached algorithm is global, so the fixture resets it after
 * each test.
 */
#include <crypt.h>

#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Orvane/Auth/Digest/Realm.hpp"
#include "Orvane/Auth/Generate.hpp"
#include "Orvane/Config/Auth.hpp"
#include "Orvane/Exception.hpp"

namespace Generate = Orvane::Auth::Generate;

namespace {

std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// A finished hash carries its own scheme and salt, so passing it as the setting gives the same
// string back when the password is right.
std::string crypt_of(const std::string& pw, const std::string& setting) {
    // make_unique zeroes the structure, and the heap spares the stack its large size.
    auto data = std::make_unique<crypt_data>();
    const char* h = ::crypt_rn(pw.c_str(), setting.c_str(), data.get(), sizeof(crypt_data));
    return h ? h : "";
}

class Hash : public ::testing::Test {
protected:
    ~Hash() override { Orvane::Config::Auth::cached_passwd_algorithm.reset(); }
};

TEST_F(Hash, EachAlgorithmMatchesOpenssl) {
    const std::string salt = "abcdefghijklmnopqrstuvwxyz./0123";  // 32: crypt takes what the scheme uses
    struct Case {
        const char* algorithm;
        const char* openssl;
        std::size_t salt_used;
    } cases[] = {{"sha512", "-6", 16}, {"sha256", "-5", 16}, {"md5", "-1", 8}};
    for (const auto& c : cases) {
        const std::string pw = "s3cret pass&word";
        const std::string hash = Generate::hash_with(pw, c.algorithm, salt);
        EXPECT_EQ(hash, run(std::string("openssl passwd ") + c.openssl + " -salt " + salt.substr(0, c.salt_used) +
                            " 's3cret pass&word'"))
            << c.algorithm;
        EXPECT_EQ(crypt_of(pw, hash), hash);
        EXPECT_NE(crypt_of("s3cret pass&wore", hash), hash);
    }
}

TEST_F(Hash, SystemAlgorithmAndRandomSalt) {
    // Names other than the three exact lower-case ones fall back to sha512, as "yescrypt" and
    // "SHA256" show.
    struct Case {
        const char* algorithm;
        const char* prefix;
    } cases[] = {{"sha512", "$6$"}, {"sha256", "$5$"}, {"md5", "$1$"}, {"yescrypt", "$6$"}, {"SHA256", "$6$"}};
    for (const auto& c : cases) {
        Orvane::Config::Auth::cached_passwd_algorithm = c.algorithm;
        const std::string a = Generate::generate_password_hash("hunter2");
        const std::string b = Generate::generate_password_hash("hunter2");
        EXPECT_EQ(a.rfind(c.prefix, 0), 0u) << c.algorithm << " " << a;
        EXPECT_NE(a, b);  // a new salt each time
        EXPECT_EQ(crypt_of("hunter2", a), a);
        EXPECT_EQ(a.find_first_of("\r\n"), std::string::npos);
        // Index 3 is just past a prefix such as "$6$", and the next dollar sign ends the salt.
        const std::string salt = a.substr(3, a.find('$', 3) - 3);
        EXPECT_EQ(salt.find_first_not_of(Generate::SALT_CHARACTERS), std::string::npos) << salt;
        EXPECT_EQ(salt.size(), std::string(c.prefix) == "$1$" ? 8u : 16u);
    }
}

TEST_F(Hash, NulBytesAreRefused) {
    // The explicit length keeps the NUL and "def"; the literal alone would end at "abc".
    const std::string pw("abc\0def", 7);
    EXPECT_THROW(Generate::generate_password_hash(pw), Orvane::Exception::InvalidParameter);
    EXPECT_THROW(Generate::hash_with(pw, "sha512", "saltsalt"), Orvane::Exception::InvalidParameter);
    EXPECT_EQ(Orvane::Auth::Digest::Realm::get_realm(), Orvane::Auth::Digest::Realm::REALM);
}

}  // namespace
