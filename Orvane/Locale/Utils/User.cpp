/*
 * Finds an account's locale from two places: its stored keys, which are completed in place, and
 * the team configuration, where a known failure becomes an empty result.
 */
#include "Orvane/Locale/Utils/User.hpp"

#include "Orvane/CPAN/Locale/Maketext.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Locale/Utils/Legacy.hpp"
#include "Orvane/Team/Config.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Locale::Utils::User {

void init_ovdata_keys(LocaleKeys& keys, std::string_view server_locale) {
    // This return leaves locale_missing as the caller set it.
    if (!keys.locale.empty()) return;
    keys.locale_missing = true;
    if (!keys.lang.empty()) {
        auto tags = Legacy::map_any_old_style_to_new_style({keys.lang});
        // A lang of "German" gives "de" here; one whose tag is not acceptable falls through to the
        // server's locale.
        if (!tags.empty() && CPAN::Locale::Maketext::is_safe_tag(tags.front())) {
            keys.locale = tags.front();
            return;
        }
    }
    keys.locale = server_locale.empty() ? std::string("en") : std::string(server_locale);
}

std::optional<std::string> get_team_user_locale(const std::string& owner, const std::string& team_user) {
    try {
        nlohmann::json record = Team::Config(owner).get_team_user(team_user);
        if (!record.is_object()) return std::nullopt;
        // A record without the key yields a null value here instead of an exception.
        std::string locale = Value::to_text(record.value("locale", nlohmann::json()));
        if (locale.empty()) return std::nullopt;
        return locale;
    } catch (const Exception::ModuleLoadError&) {
        // Handlers are tried in order, so this case and the next return before the general handler
        // can log them.
        return std::nullopt;  // no team configuration installed
    } catch (const Team::Config::NotFound&) {
        return std::nullopt;
    } catch (const Exception::Error& e) {
        Debug::log_warn("The team configuration could not give the locale of “" + team_user + "”: " +
                        Exception::get_string_no_id(e));
        return std::nullopt;
    }
}

}  // namespace Orvane::Locale::Utils::User
