// Orvane::SpamAssassin::Config (stand-in): the account's spam settings.
//
// The settings file <home>/SETTINGS_FILE holds lines "option value"; blank
// lines and lines starting with '#' are ignored, a later line wins.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Orvane::SpamAssassin::Config {

inline constexpr std::string_view SETTINGS_FILE = ".spamassassin/user_prefs";
inline constexpr std::string_view REQUIRED_SCORE = "required_score";

// The value of `option` in the settings file below `homedir` (a production
// path; "": Email::Exists::current_homedir()). REQUIRED_SCORE defaults to
// Constants::DEFAULT_REQUIRED_SCORE; other options give nothing when unset.
// Throws as current_homedir().
std::optional<std::string> get_config_option(std::string_view option, std::string_view homedir = {});

}  // namespace Orvane::SpamAssassin::Config
