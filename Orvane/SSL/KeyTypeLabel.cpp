/*
 * Splits a key type at its dashes into kind and detail and turns the two into a display label.
 */
#include "Orvane/SSL/KeyTypeLabel.hpp"

#include "Orvane/Exception.hpp"

namespace Orvane::SSL::KeyTypeLabel {

std::string to_label(std::string_view type) {
    std::string t(type);
    for (auto& c : t)
        if (c == '_') c = '-';
    auto dash = t.find('-');
    std::string kind = t.substr(0, dash);
    std::string detail = dash == std::string::npos ? "" : t.substr(dash + 1);
    // Further parts are cut off: "rsa-2048-x" leaves "2048".
    if (detail.find('-') != std::string::npos) detail.resize(detail.find('-'));
    // Catches both "rsa" and "rsa-".
    if (detail.empty()) throw Exception::InvalidParameter("The key type “[_1]” has no detail.", {std::string(type)});
    // The numf notation groups the digits, so "2048" shows as 2,048.
    if (kind == "rsa") return "RSA, " + Exception::localize("[numf,_1]-bit", {detail});
    if (kind == "ecdsa") {
        if (detail == "prime256v1") return "ECDSA, P-256 (prime256v1)";
        if (detail == "secp384r1") return "ECDSA, P-384 (secp384r1)";
        throw Exception::InvalidParameter("The ECDSA curve of “[_1]” is not supported.", {std::string(type)});
    }
    throw Exception::InvalidParameter("The key type “[_1]” is not known.", {std::string(type)});
}

}  // namespace Orvane::SSL::KeyTypeLabel
