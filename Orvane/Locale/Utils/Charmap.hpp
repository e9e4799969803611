// Orvane::Locale::Utils::Charmap: the character sets that the system's
// character maps offer, for the mail settings.
//
// Names are lower case. The character maps are the "NAME.gz" files of the
// first of CHARMAPS_DIRS that exists (read once per process).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace Orvane::Locale::Utils::Charmap {

inline constexpr std::string_view CHARMAPS_DIRS[] = {"/usr/share/i18n/charmaps", "/usr/local/share/i18n/charmaps"};

// Alias -> preferred name.
const std::vector<std::pair<std::string, std::string>>& aliases();
// Names that iconv cannot convert to, or that are no use for mail.
const std::vector<std::string>& iconv_exclusions();

// The names of get_charmaps({iconv: false, unpreferred_aliases: !no_aliases}),
// after make_symlinks when `make_links` is set.
std::vector<std::string> get_charmap_list(bool make_links = false, bool no_aliases = false);

// The character-set names, sorted and without duplicates (names that differ
// only in '-' and '_' count once, the form with separators kept). Options:
// "iconv" (default true: leave out iconv_exclusions) and
// "unpreferred_aliases" (default false: leave out the aliases). Throws
// Exception::InvalidParameter naming any other option.
std::vector<std::string> get_charmaps(const nlohmann::json& options = nlohmann::json::object());

// As the superuser only: links each alias and its preferred name in the
// character-maps directory, so both names exist (a link is made only where
// neither a file nor a link exists). Returns false for other users.
bool make_symlinks();

// Forgets the directory and the list of maps read (for tests).
void _reset();

}  // namespace Orvane::Locale::Utils::Charmap
