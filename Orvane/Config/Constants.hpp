// Orvane::Config::Constants: fixed values of the panel's configuration, and
// what the panel's configuration object answers.
#pragma once

#include <functional>
#include <string>

namespace Orvane::Config::Constants {

// The panel's theme when nothing else names one.
inline constexpr const char* DEFAULT_ORVANE_THEME = "basic";
// The panel's own system account.
inline constexpr const char* ORVANE_SYSTEM_USER = "orvane";

}  // namespace Orvane::Config::Constants

namespace Orvane {

// What the panel's configuration object, the component "Orvane::Conf",
// answers: the default theme of the panel and of webmail.
struct ConfInterface {
    std::function<std::string()> default_theme;
    std::function<std::string()> default_webmail_theme;
};

}  // namespace Orvane
