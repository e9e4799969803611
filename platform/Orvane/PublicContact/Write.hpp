// Orvane::PublicContact::Write (stand-in): the scheme test of the provider's
// public contact link.
//
// Registered as the component "Orvane::PublicContact::Write" (an
// Orvane::PublicContact::WriteInterface).
#pragma once

#include <array>
#include <string_view>

namespace Orvane::PublicContact::Write {

inline constexpr std::array<std::string_view, 3> SAFE_SCHEMES = {"http", "https", "mailto"};

// True when the URL begins with a scheme of SAFE_SCHEMES (any case) and a
// colon. Never throws.
bool _is_safe_url_scheme(std::string_view url);

}  // namespace Orvane::PublicContact::Write
