// Orvane::Locale::Utils::Fallback: texts made without a locale handle.
#pragma once

#include <string>
#include <string_view>

#include "Orvane/Exception.hpp"

namespace Orvane::Locale::Utils::Fallback {

// The phrase with its bracket-notation variables ("[_1]", "[_*]") replaced
// by the arguments, and its escapes resolved; other bracket groups give their
// substituted parameters. Never throws (except std::bad_alloc).
std::string interpolate_variables(std::string_view phrase, const Orvane::Exception::Args& args);

}  // namespace Orvane::Locale::Utils::Fallback
