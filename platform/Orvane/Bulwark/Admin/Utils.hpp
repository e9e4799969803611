// Orvane::Bulwark::Admin::Utils (stand-in): the brute-force protection's
// administration calls.
//
// clear_bad_logins_and_temp_bans_for_user() records the clear as one line
// ("<time> <user>") in CLEARED_FILE under the installation root.
//
// Registered as the component "Orvane::Bulwark::Admin::Utils".
#pragma once

#include <functional>
#include <string>

namespace Orvane::Bulwark::Admin::Utils {

inline constexpr const char* CLEARED_FILE = "/var/orvane/bulwark/cleared";

// Throws Exception::Generic when the name is not a valid account name or
// the record cannot be written.
void clear_bad_logins_and_temp_bans_for_user(const std::string& user);

struct Interface {
    std::function<void(const std::string& user)> clear_bad_logins_and_temp_bans_for_user;
};

}  // namespace Orvane::Bulwark::Admin::Utils
