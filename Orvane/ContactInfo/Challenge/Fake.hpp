// Orvane::ContactInfo::Challenge::Fake::Email: the fake contact address of a
// name that matches no account.
//
// The address is made from HMAC-SHA-256 with the name as the key over the
// per-server salt as the message, so one name always gets the same address
// on one server and no one without the salt can tell it from a real one.
// Once obscured only its first and last characters show.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "Orvane/ContactInfo/Challenge.hpp"

namespace Orvane::ContactInfo::Challenge::Fake::Email {

struct GenerationParameters {
    std::string_view alphabet;                     // 26 letters
    std::string_view alphanum;                     // the letters, then 0-9
    std::array<std::string_view, 5> well_known_domains;
    std::array<std::string_view, 1> tlds;
    double probability_of_getting_well_known_domain;
};

inline constexpr GenerationParameters GENERATION_PARAMETERS = {
    "abcdefghijklmnopqrstuvwxyz",
    "abcdefghijklmnopqrstuvwxyz0123456789",
    {"gmail.com", "yahoo.com", "outlook.com", "hotmail.com", "aol.com"},
    {"com"},
    0.3,
};
// Fills the middle of the fake local part and domain label.
inline constexpr std::string_view FILLER = "mxqzv";

// The fake contact of `name` (type EMAIL_TYPE, is_fake 1). Throws as
// Challenge::Salt::get_salt.
ContactObj generate(std::string_view name);
// The address for a given salt.
std::string address_for(std::string_view name, std::string_view salt);

}  // namespace Orvane::ContactInfo::Challenge::Fake::Email
