// Orvane::Email::SuspendedIncoming: whether a mail account's incoming mail is
// refused, kept as a flag file.
//
// The panel account's own flag is HOME/FLAG_DIR/FLAG_FILE; that of the mail
// account login@domain is HOME/FLAG_DIR/DOMAIN/LOGIN/FLAG_FILE. The filter
// generation (Orvane::Email::Filter) reads it; the mail accounts API sets and
// clears it. Use with the address as the only argument:
//
//   Orvane::Email::SuspendedIncoming().set_on({"bob@example.com"});
#pragma once

#include <string>
#include <string_view>

#include "Orvane/Config/TouchFileBase.hpp"

namespace Orvane::Email {

class SuspendedIncoming : public Config::TouchFileBase {
public:
    static constexpr std::string_view FLAG_DIR = ".orvane/email_suspended_incoming";
    static constexpr std::string_view FLAG_FILE = "suspended_incoming";

    // The flag file's production path for the address in args[0] (none, or
    // the panel account's own name: the account's flag). Throws
    // Exception::Generic when the home directory is unknown, and
    // Exception::InvalidParameter naming the address when it has more than
    // one '@', an empty domain, or a login or domain that cannot name a file
    // (Email::Names).
    std::string _TOUCH_FILE(const Args& args) const override;

    // The base's set_on, after making the flag's directories (0700) when
    // missing; throws Exception::IO::DirectoryCreateError when they cannot
    // be made, else as the base.
    bool set_on(const Args& args = {}) const;
};

}  // namespace Orvane::Email
