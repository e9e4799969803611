// Orvane::Conf (stand-in): the panel's configuration object, registered as
// the component "Orvane::Conf" (an Orvane::ConfInterface). Both default
// themes are Orvane::Config::Constants::DEFAULT_ORVANE_THEME.
#pragma once

#include <string>

namespace Orvane::Conf {

std::string default_theme();
std::string default_webmail_theme();

}  // namespace Orvane::Conf
