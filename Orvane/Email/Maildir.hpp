// Orvane::Email::Maildir: mailbox quota limits and the Maildir++ quota file.
//
// A mailbox's quota lives in its "maildirsize" file (Maildir++): the first
// line defines the limit ("<bytes>S", 0 for none), the lines after it are
// usage lines that delivery agents append. Rewriting the quota keeps those
// lines and replaces the file by a new one renamed into place, as Maildir++
// writers do. Mailboxes: HOME/mail/DOMAIN/LOGIN for a mail account,
// HOME/mail for the account's own main mailbox (login MAIN_ACCOUNT_LOGIN).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Orvane::Email::Maildir {

inline constexpr std::int64_t ONE_MEBIBYTE = 1048576;
inline constexpr std::int64_t MAX_EMAIL_QUOTA_64BIT = 4503599627370496;  // 2^52 bytes
inline constexpr std::int64_t DEFAULT_EMAIL_QUOTA_64BIT = 34359738368;   // 32 GiB
// The login that stands for the account's own main mailbox.
inline constexpr std::string_view MAIN_ACCOUNT_LOGIN = "_mainaccount";
inline constexpr std::string_view MAILDIRSIZE_FILE = "maildirsize";

std::int64_t get_max_email_quota();       // 4503599627370496
std::int64_t get_max_email_quota_mib();   // 4294967296
std::int64_t get_default_email_quota();   // 34359738368
std::int64_t get_default_email_quota_mib();  // 32768

// The integer part of `mib` times ONE_MEBIBYTE, less 1 when it is the
// largest quota in MiB (which thus becomes 4503599627370495 bytes).
std::int64_t get_quota_in_bytes_from_mib(double mib);

// The bytes a quota given in MiB stands for: 0 (no limit) for a missing
// value, a text containing "unlimited" (any case), an integer part above the
// largest quota in MiB or one that is not positive.
std::int64_t quota_bytes(const nlohmann::json& quota_mib);

// The production path of the quota file of login@domain below `homedir`
// (default Email::Hooks::homedir); nothing without login or domain, and, with a
// logged warning, for a login or domain that Email::Names refuses (a domain
// without a '.' too). Throws Validate::InvalidNodeName when login or domain
// is not a valid node name.
std::optional<std::string> _find_maildirsize_file(std::string_view login, std::string_view domain,
                                                  std::optional<std::string> homedir = std::nullopt);

struct Outcome {
    int status = 0;
    std::string message;  // set on failure
    explicit operator bool() const { return status != 0; }
};

// Writes the quota (MiB, or a text with "unlimited") of login@domain into
// its quota file, under the file's lock: a missing file is created (0600)
// with the definition line; an existing one must be a regular file (a link
// is never opened) and is replaced by a new file (0600) with the new first
// line and the old usage lines. Run as the superuser, the whole write runs
// with the account's (Email::Hooks::user's) reduced privileges.
// Nothing in demo mode or without login or domain; {1} on success; {0,
// message} when there is no quota file or it cannot be opened, read or
// replaced (the message, printed on standard output unless `quiet`, names
// the system error; a warning is logged). Throws as _find_maildirsize_file.
std::optional<Outcome> set_maildirsize_quota(std::string_view login, std::string_view domain,
                                             const nlohmann::json& quota_mib, bool quiet = false);

}  // namespace Orvane::Email::Maildir
