#include "platform/Orvane/Conf.hpp"

#include "Orvane/Config/Constants.hpp"
#include "Orvane/Registry.hpp"

namespace Orvane::Conf {

std::string default_theme() { return Config::Constants::DEFAULT_ORVANE_THEME; }
std::string default_webmail_theme() { return Config::Constants::DEFAULT_ORVANE_THEME; }

namespace {
const bool registered = Registry::add({"Orvane::Conf", {}, {}, ConfInterface{default_theme, default_webmail_theme}});
}  // namespace

}  // namespace Orvane::Conf
