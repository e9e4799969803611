// Orvane::SSL::KeyTypeLabel: display labels of key types ("rsa-2048").
#pragma once

#include <string>
#include <string_view>

namespace Orvane::SSL::KeyTypeLabel {

// "RSA, 2,048-bit"-style label of a type; '_' counts as '-'. Throws
// Exception::InvalidParameter naming the type for a type without a detail,
// an unknown kind, or an ECDSA curve other than prime256v1 and secp384r1.
std::string to_label(std::string_view type);

}  // namespace Orvane::SSL::KeyTypeLabel
