#include "Orvane/Template/Hooks.hpp"

#include "Orvane/Debug.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/PasswdStrength/Check.hpp"
#include "Orvane/PublicContact.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Template::Hooks {

namespace {

Hooks& current() {
    static Hooks h = defaults();
    return h;
}

}  // namespace

Hooks defaults() {
    Hooks h;
    h.required_strength = [](const std::string& app) {
        try {
            return PasswdStrength::Check::get_required_strength(app);
        } catch (const std::exception& e) {
            Debug::log_warn("The required password strength could not be read: " + Exception::get_string_no_id(e));
            return 0;
        }
    };
    h.public_contact = [](const std::string& hostname) -> std::optional<PublicContact> {
        try {
            nlohmann::json details = Orvane::PublicContact::get(PUBLIC_CONTACT_USER);
            const std::string name = Value::to_text(details.value("name", nlohmann::json()));
            const std::string url = Value::to_text(details.value("url", nlohmann::json()));
            if ((name.empty() && url.empty()) || hostname.empty()) return std::nullopt;
            Orvane::PublicContact::sanitize_details(details, hostname);
            return PublicContact{Value::to_text(details.value("name", nlohmann::json())),
                                 Value::to_text(details.value("url", nlohmann::json()))};
        } catch (const std::exception& e) {
            Debug::log_warn("The provider’s public contact could not be read: " + Exception::get_string_no_id(e));
            return std::nullopt;
        }
    };
    return h;
}

const Hooks& get() { return current(); }

const Hooks& set(const Hooks& h) {
    Hooks& c = current();
    if (h.required_strength) c.required_strength = h.required_strength;
    if (h.public_contact) c.public_contact = h.public_contact;
    return c;
}

void reset() { current() = defaults(); }

}  // namespace Orvane::Template::Hooks
