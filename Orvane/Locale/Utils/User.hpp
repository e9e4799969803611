// Orvane::Locale::Utils::User: the locale keys of an account's data.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Orvane::Locale::Utils::User {

// The locale keys of an account: LOCALE, the old-style LANG, and whether
// LOCALE was missing from the stored data.
struct LocaleKeys {
    std::string locale;
    std::string lang;
    bool locale_missing = false;
};

// Fills an empty `locale`: the tag of the old-style `lang` when there is one,
// else `server_locale`, else "en"; sets locale_missing. A set locale stays.
void init_ovdata_keys(LocaleKeys& keys, std::string_view server_locale);

// The `locale` of a team user of the owner's team, from the team
// configuration (Orvane::Team::Config); nothing when that component is not
// installed, the team has no such user (Team::Config::NotFound) or the user
// has no locale. Other failures of
// the team configuration are logged and give nothing.
std::optional<std::string> get_team_user_locale(const std::string& owner, const std::string& team_user);

}  // namespace Orvane::Locale::Utils::User
