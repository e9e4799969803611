// Orvane::UserManager::Hooks: what the sub-account store takes from the
// password and random-data packages.
//
// The defaults are those packages: Orvane::Auth::Generate's hash with the
// system's algorithm, Orvane::Auth::Digest::Realm's realm and
// Orvane::Rand::Get's random text (default characters). Tests replace them.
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
