// Orvane::Auth::Digest::Realm: the realm of the panel's HTTP Digest
// authentication (part of every stored digest hash, so it never changes).
#pragma once

#include <string>

namespace Orvane::Auth::Digest::Realm {

inline constexpr const char* REALM = "Orvane";

// REALM. Never throws.
std::string get_realm();

}  // namespace Orvane::Auth::Digest::Realm
