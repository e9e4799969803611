/*
 * Shares the exception texts' plain formatter, so both kinds of text follow the same bracket
 * rules.
 */
#include "Orvane/Locale/Utils/Fallback.hpp"

namespace Orvane::Locale::Utils::Fallback {

std::string interpolate_variables(std::string_view phrase, const Orvane::Exception::Args& args) {
    return Orvane::Exception::format_plain(phrase, args);
}

}  // namespace Orvane::Locale::Utils::Fallback
