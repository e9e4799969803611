#include "Orvane/Locale/Utils/User.hpp"

#include "Orvane/CPAN/Locale/Maketext.hpp"
#include "Orvane/Locale/Utils/Legacy.hpp"

namespace Orvane::Locale::Utils::User {

void init_ovdata_keys(LocaleKeys& keys, std::string_view server_locale) {
    if (!keys.locale.empty()) return;
    keys.locale_missing = true;
    if (!keys.lang.empty()) {
        auto tags = Legacy::map_any_old_style_to_new_style({keys.lang});
        if (!tags.empty() && CPAN::Locale::Maketext::is_safe_tag(tags.front())) {
            keys.locale = tags.front();
            return;
        }
    }
    keys.locale = server_locale.empty() ? std::string("en") : std::string(server_locale);
}

}  // namespace Orvane::Locale::Utils::User
