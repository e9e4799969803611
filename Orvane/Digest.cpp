/*
 * Turns data into a lowercase hexadecimal digest through one shared helper, which takes OpenSSL's
 * algorithm as an argument.
 */
#include "Orvane/Digest.hpp"

#include <openssl/evp.h>

namespace Orvane::Digest {

namespace {

std::string hex_digest(const EVP_MD* md, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), out, &len, md, nullptr);
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        // High half first, so a byte of 0xAF adds "a" then "f" and SHA-256's 32 bytes give 64
        // characters.
        hex += digits[out[i] >> 4];
        hex += digits[out[i] & 15];
    }
    return hex;
}

}  // namespace

std::string sha256_hex(std::string_view data) { return hex_digest(EVP_sha256(), data); }
std::string md5_hex(std::string_view data) { return hex_digest(EVP_md5(), data); }

}  // namespace Orvane::Digest
