// Orvane::Locale::Utils::Legacy: old-style language names ("english",
// "german", "spanish-utf8") as language tags.
#pragma once

#include <string>
#include <vector>

namespace Orvane::Locale::Utils::Legacy {

// Each name as a tag: an English language name (with an encoding suffix such
// as "-utf8" or ".utf8" taken off) becomes its ISO code, from ICU's
// language names ("german" "de"); other names stay, lower-cased with '-'
// as '_'.
std::vector<std::string> map_any_old_style_to_new_style(const std::vector<std::string>& names);

}  // namespace Orvane::Locale::Utils::Legacy
