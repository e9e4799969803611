// Orvane::Security::Authn::Webmail::Password (stand-in): the login
// suspension mark of a mail account's stored hash.
//
// A suspended hash carries SUSPENSION_PREFIX in front: two characters that
// begin with shadow(5)'s lock mark, so crypt(3) never accepts it and the
// hash behind it comes back unchanged when the suspension is lifted.
#pragma once

#include <string>
#include <string_view>

namespace Orvane::Security::Authn::Webmail::Password {

inline constexpr char SUSPENSION_MARK = '!';
inline constexpr std::string_view SUSPENSION_PREFIX = "!!";

// True when the text (a hash, or the rest of a shadow line after the local
// part and ':') carries the mark.
bool is_suspended(std::string_view text);
// Puts the prefix in front unless the text is already marked; true when
// it changed.
bool set_suspended(std::string& text);
// Removes the prefix (or a lone mark); true when it changed.
bool unset_suspended(std::string& text);

}  // namespace Orvane::Security::Authn::Webmail::Password
