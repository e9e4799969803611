// Orvane::Digest: hexadecimal message digests (OpenSSL's libcrypto).
#pragma once

#include <string>
#include <string_view>

namespace Orvane::Digest {

// Lowercase hexadecimal digests of `data`. Never throw (but std::bad_alloc).
std::string sha256_hex(std::string_view data);
std::string md5_hex(std::string_view data);

}  // namespace Orvane::Digest
