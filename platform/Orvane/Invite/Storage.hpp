// Where the account-recovery page keeps its sessions: the reset road's
// directory, the invitation road's, and team users' on either road, under the
// installation root. The invitation helper writes an invitation's session
// into INVITE_STORAGE_PATH (TEAM_STORAGE_PATH for a team user) under
// session_file_name(full name), where the invitation road reads it.
#pragma once

#include <string>
#include <string_view>

namespace Orvane::Invite::Storage {

inline constexpr const char* RESET_STORAGE_PATH = "/var/orvane/acctrevive/reset";
inline constexpr const char* INVITE_STORAGE_PATH = "/var/orvane/acctrevive/invite";
inline constexpr const char* TEAM_STORAGE_PATH = "/var/orvane/acctrevive/team";

// The name with every slash removed.
inline std::string session_file_name(std::string_view user) {
    std::string name;
    for (char c : user)
        if (c != '/') name += c;
    return name;
}

}  // namespace Orvane::Invite::Storage
