/*
 * Cleans a whole address by splitting it at the first '@' and treating each side by its own rules.
 * scrub works on normalize's result, so its domain filter sees the domain already normalised.
 */
#include "Orvane/Email/Normalize/EmailOrvane.hpp"

#include "Orvane/Email/Normalize/EmailLocalPart.hpp"
#include "Orvane/Validate/Domain/Normalize.hpp"

namespace Orvane::Email::Normalize::EmailOrvane {
namespace {

// Upper-case letters do not pass, so the domain's case must be settled before this filter runs.
bool domain_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

std::string scrub_domain(std::string_view domain) {
    std::string out;
    for (char c : domain) {
        if (c == '.') {
            if (!out.empty() && out.back() != '.') out += c;
        } else if (domain_char(c)) {
            out += c;
        }
    }
    if (!out.empty() && out.back() == '.') out.pop_back();
    return out;
}

}  // namespace

std::string normalize(std::string_view address) {
    std::string s = EmailLocalPart::normalize(address);
    auto at = s.find('@');
    if (at == std::string::npos) return s;
    return s.substr(0, at + 1) + Validate::Domain::Normalize::normalize(s.substr(at + 1));
}

std::string scrub(std::string_view address) {
    std::string s = normalize(address);
    auto at = s.find('@');
    if (at == std::string::npos) return EmailLocalPart::scrub(s);
    // Neither scrubber lets an '@' through, so the result holds exactly the one added here, though
    // either side may be empty.
    return EmailLocalPart::scrub(s.substr(0, at)) + "@" + scrub_domain(s.substr(at + 1));
}

}  // namespace Orvane::Email::Normalize::EmailOrvane
