// Orvane::HTTP::StatusCodes: the reason phrases of HTTP status codes.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace Orvane::HTTP::StatusCodes {

// Code to reason phrase (RFC 9110 and the common extensions).
const std::map<int, std::string>& STATUS_CODES();
// The phrase of a code, nothing for an unknown one.
std::optional<std::string> status_text(int code);

}  // namespace Orvane::HTTP::StatusCodes
