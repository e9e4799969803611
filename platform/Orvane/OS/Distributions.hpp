// The operating-system distribution classes (stand-ins): Orvane::OS::Linux
// (the fallback), Orvane::OS::Debian12, Ubuntu22, Ubuntu24, Almalinux9, and
// the table of supported distributions Orvane::OS::All. Each class answers
// the properties the panel reads; any other property gets no answer.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Orvane/OS.hpp"

namespace Orvane::OS::Distributions {

// The answer of the class named `class_name` ("Orvane::OS::Debian12").
std::optional<nlohmann::json> answer(std::string_view class_name, const Identity& identity,
                                     std::string_view property);

}  // namespace Orvane::OS::Distributions
