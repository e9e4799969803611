// Orvane::Math: small numeric helpers and the human-readable size text.
//
// human_format_bytes and get_none_text format through the exception family's
// locale hook (Orvane::Exception::localize): until the locale handle installs
// its localiser, "[format_bytes,_1]" is formatted plainly and so gives the
// byte count without a unit.
#pragma once

#include <optional>
#include <string>

namespace Orvane::Math {

// The smallest integer not below `x` / the largest integer not above `x`.
double ceil(double x);
double floor(double x);

// `maximum` when `value` reaches it; else `value` rounded to the nearest
// multiple of `step`, an exact half step rounding up: step times
// (value/step + 0.50000000000008) truncated toward zero. Meant for
// non-negative values.
// Throws Orvane::Exception::InvalidParameter for a step of 0.
double roundto(double value, double step, double maximum);

// The size in human units ("1.5 MB") through the locale handle's
// format_bytes, or get_none_text() for no size.
std::string human_format_bytes(std::optional<double> bytes);
std::string _toHumanSize(std::optional<double> bytes);

// The text shown for "none": fixed "None" in the alternate output mode
// (Orvane::Parser::Vars::altmode), else the localised word. Made on the
// first call and kept.
const std::string& get_none_text();

}  // namespace Orvane::Math
