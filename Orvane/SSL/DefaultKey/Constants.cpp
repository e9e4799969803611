/*
 * Supplies the key types in a fixed order and derives labels and descriptions from them or beside
 * them.
 */
#include "Orvane/SSL/DefaultKey/Constants.hpp"

#include "Orvane/Exception.hpp"
#include "Orvane/SSL/KeyTypeLabel.hpp"

namespace Orvane::SSL::DefaultKey::Constants {

const std::vector<std::string>& OPTIONS() {
    static const std::vector<std::string> o = {"rsa-2048", "rsa-4096", "ecdsa-prime256v1", "ecdsa-secp384r1"};
    return o;
}

std::vector<std::pair<std::string, std::string>> OPTIONS_AND_LABELS() {
    std::vector<std::pair<std::string, std::string>> out;
    // to_label throws for a type it does not know, so a new option needs support there first.
    for (const auto& t : OPTIONS()) out.emplace_back(t, KeyTypeLabel::to_label(t));
    return out;
}

// Built and localised at each call. The keys repeat those of OPTIONS by hand, so both must change
// together.
std::map<std::string, std::string> KEY_DESCRIPTIONS() {
    return {
        {"rsa-2048", Exception::localize("RSA with a 2,048-bit key: compatible with nearly every client.", {})},
        {"rsa-4096", Exception::localize("RSA with a 4,096-bit key: stronger, slower to use.", {})},
        {"ecdsa-prime256v1", Exception::localize("ECDSA on the P-256 curve: fast and widely supported.", {})},
        {"ecdsa-secp384r1", Exception::localize("ECDSA on the P-384 curve: stronger than P-256.", {})},
    };
}

}  // namespace Orvane::SSL::DefaultKey::Constants
