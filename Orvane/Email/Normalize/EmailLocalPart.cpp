/*
 * Cleans local parts by copying accepted characters into a new string; scrub starts from
 * normalize's result and applies the dot rules as it copies.
 */
#include "Orvane/Email/Normalize/EmailLocalPart.hpp"

#include "Orvane/StringFunc/Trim.hpp"

namespace Orvane::Email::Normalize::EmailLocalPart {
namespace {

constexpr std::string_view MAILBOX_MARKS = "!#$-=?^_{}~";

bool keeps(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           MAILBOX_MARKS.find(c) != std::string_view::npos;
}

}  // namespace

std::string normalize(std::string_view local_part) {
    std::string s;
    s.reserve(local_part.size());
    for (char c : local_part)
        if (c != '\0') s += c;
    // Trimming follows the NUL removal, so white space behind a leading NUL goes too.
    return StringFunc::Trim::ws_trim(s);
}

std::string scrub(std::string_view local_part) {
    std::string out;
    for (char c : normalize(local_part)) {
        if (c == '.') {
            // Comparing with the output, not the input, also merges dots that become neighbours
            // when a character between them is dropped: "..a.+.b." ends as "a.b".
            if (!out.empty() && out.back() != '.') out += c;
        } else if (keeps(c)) {
            out += c;
        }
    }
    if (!out.empty() && out.back() == '.') out.pop_back();
    return out;
}

}  // namespace Orvane::Email::Normalize::EmailLocalPart
