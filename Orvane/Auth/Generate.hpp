// Orvane::Auth::Generate: crypt(3) hashes of passwords.
//
// The hash uses the system's password algorithm
// (Orvane::Config::Auth::fetch_system_passwd_algorithm): SHA-256 crypt for
// "sha256", MD5 crypt for "md5", SHA-512 crypt for anything else, with a
// random salt from the crypt salt alphabet.
#pragma once

#include <string>
#include <string_view>

namespace Orvane::Auth::Generate {

// The crypt(3) salt alphabet.
inline constexpr std::string_view SALT_CHARACTERS =
    "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
inline constexpr std::size_t SALT_LENGTH = 32;

// The hash ("$6$salt$..."), without line ends. Throws
// Exception::InvalidParameter for a password holding a NUL byte (crypt
// would hash only what comes before it), Exception::Generic when crypt
// fails, and as Orvane::Rand::Get::getranddata.
std::string generate_password_hash(std::string_view password);

// The hash for an algorithm name and salt (the crypt prefix is added).
// Throws as generate_password_hash.
std::string hash_with(std::string_view password, std::string_view algorithm, std::string_view salt);

}  // namespace Orvane::Auth::Generate
