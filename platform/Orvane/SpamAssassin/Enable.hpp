// Orvane::SpamAssassin::Enable (stand-in): whether the spam checker and the
// spam box are on for an account, kept as flag files below its home:
//   <home>/ENABLED_FILE     who switched the checker on (its text)
//   <home>/SPAM_BOX_FILE    the spam box is on
// `homedir` is a production path; "" means Email::Exists::current_homedir().
// Every function throws as current_homedir(); the writers throw the file
// writer's exceptions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Orvane::SpamAssassin::Enable {

inline constexpr std::string_view ENABLED_FILE = ".spamassassinenable";
inline constexpr std::string_view SPAM_BOX_FILE = ".spamassassinboxenable";

// Who switched the checker on, or nothing when it is off.
std::optional<std::string> who_enabled(std::string_view homedir = {});
// Switches the checker on, recording `who`; off.
void enable(std::string_view who, std::string_view homedir = {});
void disable(std::string_view homedir = {});
// True when the spam box was off and is now on (resp. on and now off).
bool enable_spam_box(std::string_view homedir = {});
bool disable_spam_box(std::string_view homedir = {});

}  // namespace Orvane::SpamAssassin::Enable
