// Orvane::SafeDir::Fixup: mail folder paths of the running panel account.
//
// The mail base of the whole account is <home>/mail; the mail base of one of
// its mail accounts is that account's mailbox directory
// (Orvane::Email::Exists::mailbox_dir). Paths are production paths, like the
// home directory.
#pragma once

#include <string>
#include <string_view>

namespace Orvane::SafeDir::Fixup {

// The mail base of `account`: "" or the panel account's own name for the
// whole account (the name: Orvane::user, else the effective user's), else an existing mail account "login@domain" of it
// (Email::Exists::pop_exists). Throws Exception::InvalidParameter naming
// `account` for anything else (nothing is made), and as
// Email::Exists::current_homedir().
std::string mail_base(std::string_view account);

// `path` (relative to the mail base, or absolute) made an absolute,
// lexically normalised path below `account`'s mail base; the base itself for
// an empty path. Links are not followed. Throws Exception::InvalidParameter
// when the result lies outside the base, and as mail_base().
std::string maildirfixup(std::string_view path, std::string_view account);

}  // namespace Orvane::SafeDir::Fixup
