// Orvane::Template::Hooks: what the visitors' template engine takes from
// the sessions and contact-information packages.
//
// - required_strength: the minimum password strength of an application.
//   Default: Orvane::PasswdStrength::Check::get_required_strength (0 when it
//   fails).
// - public_contact: the provider's public contact for the given host name,
//   sanitised for showing but not HTML-encoded (templates encode at output).
//   Default: the superuser's published details (Orvane::PublicContact::get
//   and sanitize_details); none when nothing is published or they cannot be
//   read.
//
// Tests swap single members with set() and call reset() afterwards.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace Orvane::Template::Hooks {

// Whose published contact the visitors' pages show.
inline constexpr const char* PUBLIC_CONTACT_USER = "root";

struct PublicContact {
    std::string name;
    std::string url;
};

struct Hooks {
    std::function<int(const std::string& appname)> required_strength{};
    std::function<std::optional<PublicContact>(const std::string& hostname)> public_contact{};
};

// The hooks in force. Never throws.
const Hooks& get();
// Replaces the members of `h` that are set; returns the hooks in force.
const Hooks& set(const Hooks& h);
// Back to the defaults.
void reset();
// The defaults, for callers that wrap one of them.
Hooks defaults();

}  // namespace Orvane::Template::Hooks
