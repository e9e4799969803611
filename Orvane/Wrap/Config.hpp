// Orvane::Wrap::Config: which environment variables travel with a request
// to the privileged wrapper service.
#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Orvane::Wrap::Config {

inline constexpr std::string_view ALLOWED_ENV[] = {
    "TEAM_OWNER",        "OVRESELLERSESSIONKEY", "REMOTE_PASSWORD", "OVRESELLER",
    "REMOTE_ADDR",       "HTTP_COOKIE",          "TBM50",           "TEAM_LOGIN_DOMAIN",
    "OVRESELLERSESSION", "TEAM_USER",            "APITOOL",         "ov_security_token",
};

// The longest value sent, in bytes.
inline constexpr std::size_t MAX_VALUE_LENGTH = 1024;

// A map of each allowed variable that is set to its value, cut to at most
// MAX_VALUE_LENGTH bytes at a UTF-8 character boundary (a value of "0"
// becomes ""). Never throws (except std::bad_alloc).
nlohmann::json safe_hashref_of_allowed_env();

// `value` cut to at most `limit` bytes without splitting a UTF-8 sequence.
std::string_view cut_at_utf8_boundary(std::string_view value, std::size_t limit);

}  // namespace Orvane::Wrap::Config
