// Orvane::UserManager::Hooks: what the sub-account store takes from the
// password and random-data packages.
//
// The defaults work on their own: a SHA-512 crypt(3) hash with a random salt
// (libxcrypt), the server's host name as the HTTP Digest realm, and random
// letters and digits from getrandom(2). Orvane::Auth::Generate,
// Orvane::Auth::Digest::Realm and Orvane::Rand::Get replace them once they
// are part of the library.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace Orvane::UserManager::Hooks {

struct Hooks {
    std::function<std::string(std::string_view password)> generate_password_hash;
    std::function<std::string()> digest_realm;
    std::function<std::string(std::size_t length)> random_text;
};

const Hooks& get();
void set(Hooks hooks);
void reset();

}  // namespace Orvane::UserManager::Hooks
