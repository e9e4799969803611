// Orvane::Email::Names: which mail logins and domains may name files.
//
// A mail account (login@domain) names a mailbox, a filter directory, a quota
// file or a flag file only when both parts pass these tests; a part that
// fails names nothing. Every usable part is also a valid file-system node
// name (no '/', no NUL, not "." or "..", at most 255 bytes).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Orvane::Email::Names {

// Characters no mail login may hold (the subaddress and address separators,
// the field separator of the account files, white space and the rest).
inline constexpr std::string_view FORBIDDEN_LOGIN_CHARS = std::string_view(":@+%/ \t\r\n\0", 11);

// The login's characters are all allowed and it is a valid node name.
bool is_usable_login(std::string_view login) noexcept;
// The domain is a valid node name, holds a '.', no FORBIDDEN_LOGIN_CHARS.
bool is_usable_domain(std::string_view domain) noexcept;

struct Address {
    std::string login;
    std::string domain;
};
// login@domain split at its only '@', both parts usable; else nothing.
std::optional<Address> split_usable_address(std::string_view address);

}  // namespace Orvane::Email::Names
