// Orvane::ContactInfo::Notify: which changes of a user's contact information
// are told to the user, and the notice that tells them.
//
// A field has a notification preference when the stored record asks for
// it: the two contact addresses (under their account-data keys CONTACTEMAIL
// and CONTACTEMAIL2) when notify_contact_address_change is set, and both
// switches of a disable guard whose guard switch is set. A saved change of
// such a field gives a delta; the deltas of one save become one notice of
// the notification service (Orvane::Notify).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Orvane::ContactInfo::Notify {

using json = nlohmann::json;

inline constexpr int NOTIFY_ON_CHANGE = 1;   // any change, clearing included
inline constexpr int NOTIFY_ON_DISABLE = 2;  // only from set to unset

// The notice.
inline constexpr std::string_view NOTIFICATION_CLASS = "ContactInfo::Change";
inline constexpr std::string_view NOTIFICATION_APP = "ContactInfo";
inline constexpr std::string_view NOTIFICATION_STATUS = "info";
inline constexpr int NOTIFICATION_PRIORITY = 3;
inline constexpr std::string_view SUPERUSER = "root";
// Address kinds of the notice's address changes.
inline constexpr std::string_view PRIMARY_KIND = "primary";
inline constexpr std::string_view SECONDARY_KIND = "secondary";

// Field name -> preference, from the stored record.
std::map<std::string, int> get_notification_preference_from_contact_data(const json& record);

// {"preference", "current_value", "new_value"} when the change is to be told;
// nothing when `preference` is none, or the change is not one it asks for.
std::optional<json> get_notification_delta(std::optional<int> key_notification_preference, const json& current_value,
                                           const json& new_value);

// Whether TEAM_USER is set.
bool team_user_in_env();

struct SendOptions {
    std::string to_user;   // who receives it
    std::string username;  // whose information changed
    std::string origin;
    std::string ip;
    json notifications_hr = json::object();  // field name -> delta, and "ovuser_emails"
    bool team_user = team_user_in_env();     // sent for a team user
};

// Queues one notice and returns 1. Throws what Orvane::Notify throws.
int send_contactinfo_change_notifications_to_user(SendOptions options);

}  // namespace Orvane::ContactInfo::Notify
