// Orvane::SSL::DefaultKey::Constants: the key types a TLS certificate's
// default key can take, with their labels and descriptions.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Orvane::SSL::DefaultKey::Constants {

// The choice that defers to the system default.
inline constexpr const char* USER_SYSTEM = "system";

// "rsa-2048", "rsa-4096", "ecdsa-prime256v1", "ecdsa-secp384r1".
const std::vector<std::string>& OPTIONS();
// (type, label) for each of OPTIONS.
std::vector<std::pair<std::string, std::string>> OPTIONS_AND_LABELS();
// type -> localised description.
std::map<std::string, std::string> KEY_DESCRIPTIONS();

}  // namespace Orvane::SSL::DefaultKey::Constants
