#include "Orvane/ContactInfo/Notify.hpp"

#include <cstdlib>

#include "Orvane/CustInfo/Model.hpp"
#include "Orvane/Notify.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::ContactInfo::Notify {
namespace {

constexpr std::string_view ADDRESS_KEYS[] = {"CONTACTEMAIL", "CONTACTEMAIL2"};

bool truthy(const json& v) { return Value::is_true(v); }

std::string text(const json& v) { return v.is_null() ? "" : Value::to_text(v); }

}  // namespace

bool team_user_in_env() {
    const char* v = std::getenv("TEAM_USER");
    return v != nullptr && *v != '\0';
}

std::map<std::string, int> get_notification_preference_from_contact_data(const json& record) {
    std::map<std::string, int> prefs;
    if (!record.is_object()) return prefs;
    auto is_set = [&](std::string_view key) {
        auto it = record.find(std::string(key));
        return it != record.end() && truthy(*it);
    };
    if (is_set("notify_contact_address_change"))
        for (auto key : ADDRESS_KEYS) prefs[std::string(key)] = NOTIFY_ON_CHANGE;
    for (const auto& [guard, guarded] : CustInfo::Model::DISABLE_GUARDS) {
        if (!is_set(guard)) continue;
        prefs[std::string(guarded)] = NOTIFY_ON_DISABLE;
        prefs[std::string(guard)] = NOTIFY_ON_DISABLE;
    }
    return prefs;
}

std::optional<json> get_notification_delta(std::optional<int> pref, const json& current_value, const json& new_value) {
    if (!pref) return std::nullopt;
    const bool was = truthy(current_value), is = truthy(new_value);
    bool notify = false;
    if (was && !is)
        notify = *pref == NOTIFY_ON_CHANGE || *pref == NOTIFY_ON_DISABLE;
    else if (was && is)
        notify = *pref == NOTIFY_ON_CHANGE && text(current_value) != text(new_value);
    if (!notify) return std::nullopt;
    return json{{"preference", *pref}, {"current_value", text(current_value)}, {"new_value", text(new_value)}};
}

int send_contactinfo_change_notifications_to_user(SendOptions o) {
    json& deltas = o.notifications_hr;
    if (!deltas.is_object()) deltas = json::object();
    json email_changes = json::object();
    for (auto key : ADDRESS_KEYS) {
        auto it = deltas.find(std::string(key));
        if (it == deltas.end()) continue;
        const json d = *it;
        deltas.erase(it);
        email_changes[std::string(key == ADDRESS_KEYS[0] ? PRIMARY_KIND : SECONDARY_KIND)] =
            json::array({d.value("current_value", ""), d.value("new_value", "")});
    }
    json to = deltas.contains("ovuser_emails") && deltas["ovuser_emails"].is_array() ? deltas["ovuser_emails"]
                                                                                      : json::array();
    json others = json::array();
    for (const auto& [guard, guarded] : CustInfo::Model::DISABLE_GUARDS)
        for (auto name : {guarded, guard})
            if (deltas.contains(std::string(name))) others.push_back(std::string(name));

    Orvane::Notify::notification_class(
        {std::string(NOTIFICATION_CLASS),
         std::string(NOTIFICATION_APP),
         std::string(NOTIFICATION_STATUS),
         NOTIFICATION_PRIORITY,
         {{"username", o.username},
          {"to", o.to_user},
          {"notification_targets_user", o.to_user},
          {"user_is_not_superuser", o.username == SUPERUSER ? 0 : 1},
          {"to_addresses", to},
          {"source_ip_address", o.ip},
          {"email_changes", email_changes},
          {"origin", o.origin},
          {"notifications", others},
          {"is_team_user", o.team_user ? 1 : 0}}});
    return 1;
}

}  // namespace Orvane::ContactInfo::Notify
