// Orvane::ContactInfo::Challenge::Salt: the per-server secret behind the fake
// contact addresses, the pseudonymous file names and the per-name delay of
// the reset road.
//
// SALT_LENGTH random characters (Orvane::Rand::Get's default set) in one
// file of mode 0600 in the panel's state directory, made at the first need.
// A file of any other length is replaced by a new salt; when two first
// requests race, the one that loses uses the winner's salt.
#pragma once

#include <cstddef>
#include <string>

namespace Orvane::ContactInfo::Challenge::Salt {

inline constexpr const char* BASEDIR = "/var/orvane";
inline constexpr const char* SALT_FILE = "challenge_salt";
inline constexpr std::size_t SALT_LENGTH = 32;

// The salt. Throws Exception::Generic (naming the path) when it can neither
// be read nor written, and as Orvane::Rand::Get::getranddata: nothing falls
// back to a salt that is not secret.
std::string get_salt();

// The salt file's directory (BASEDIR under the installation root).
std::string _basedir();

}  // namespace Orvane::ContactInfo::Challenge::Salt
