// The per-name number behind the delay and the pseudonyms, against OpenSSL's
// command line: the first 8 bytes of HMAC-SHA-256 (key: the name, message:
// the salt) read as one big-endian number.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "base/acctrevive/Hooks.hpp"
#include "base/acctrevive/acctrevive.hpp"

namespace H = base::acctrevive::Hooks;

namespace {

std::string hex(const std::string& bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += DIGITS[c >> 4];
        out += DIGITS[c & 15];
    }
    return out;
}

constexpr const char* SALT = "q7Zp2x";

// The first 16 hex digits of openssl's HMAC-SHA-256 of SALT under `key`.
std::string openssl_hmac_prefix(const std::string& key) {
    const std::string cmd =
        std::string("printf '%s' '") + SALT + "' | openssl dgst -sha256 -mac HMAC -macopt hexkey:" + hex(key) + " -r";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return {};
    char buf[128] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, p);
    ::pclose(p);
    return std::string(buf, n).substr(0, 16);
}

TEST(Fakes, DelayAndPseudonymComeFromTheNamesDigest) {
    H::Hooks hooks = H::get();
    hooks.get_salt = [] { return std::string(SALT); };
    H::set(hooks);
    for (const std::string name : {"nosuchuser", "someone@unhosted.example", "j\xc3\xbcrgen", "a"}) {
        const std::string prefix = openssl_hmac_prefix(name);
        ASSERT_EQ(prefix.size(), 16u) << name;
        const unsigned long long number = std::stoull(prefix, nullptr, 16);
        EXPECT_EQ(base::acctrevive::_pseudonym(name), base::acctrevive::PSEUDONYM_PREFIX + std::to_string(number)) << name;
        EXPECT_EQ(base::acctrevive::_user_delay_ms(name), number % base::acctrevive::MAX_DELAY_MS) << name;
    }
    H::reset();
}

}  // namespace
