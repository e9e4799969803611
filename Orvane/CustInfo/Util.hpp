// Orvane::CustInfo::Util: where a user's contact information lives, and
// whether the user is a mail (webmail) user or an account user.
//
// The contact directory of
//   a panel account   is its home directory;
//   a team user       (TEAM_USER set) is <home>TEAM_DIR_SEPARATOR<team user>;
//   a mail user       is <home>/WEBMAIL_DIR/<domain>/<local part>.
// The contact information itself is in the private subdirectory
// <dir>DOT_ORVANE (mode 0700). Directories are production paths, as home
// directories are; only ensure_dot_orvane touches the disk (under the
// installation root).
#pragma once

#include <string>
#include <string_view>

#include "Orvane/Exception.hpp"

namespace Orvane::CustInfo {

// The user may not have contact information here (field "user").
ORVANE_EXCEPTION_CLASS(InvalidUser, ::Orvane::Exception::InvalidParameter, "CustInfo::InvalidUser");
// Contact information cannot be changed in demo mode.
ORVANE_EXCEPTION_CLASS(DemoMode, ::Orvane::Exception::Error, "CustInfo::DemoMode");

}  // namespace Orvane::CustInfo

namespace Orvane::CustInfo::Util {

inline constexpr std::string_view TEAM_DIR_SEPARATOR = "/.team-";
inline constexpr std::string_view WEBMAIL_DIR = "etc";
inline constexpr std::string_view DOT_ORVANE = "/.orvane";
inline constexpr mode_t DOT_ORVANE_MODE = 0700;

// Whether `username` (default: `account`) is a mail user under the
// application `appname`. Never throws.
bool is_user_virtual(std::string_view appname, std::string_view account, std::string_view username);

// The contact directory (see above). Throws InvalidUser when a mail user's
// local part or domain, or TEAM_USER, is not a valid file-system node name.
std::string get_dir(std::string_view homedir, bool is_virtual, std::string_view username);

// ensure_dot_orvane(get_dir(...)). Throws as both.
std::string get_dot_orvane(std::string_view homedir, bool is_virtual, std::string_view username);

// <dir>DOT_ORVANE, made with mode 0700 when missing. Throws
// Exception::IO::DirectoryCreateError / ChmodError.
std::string ensure_dot_orvane(std::string_view dir);

}  // namespace Orvane::CustInfo::Util
