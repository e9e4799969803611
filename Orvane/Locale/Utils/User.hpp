// Orvane::Locale::Utils::User: the locale keys of an account's data.
#pragma once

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

}  // namespace Orvane::Locale::Utils::User
