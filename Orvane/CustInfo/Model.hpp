// Orvane::CustInfo::Model: the contact fields of panel accounts, team users
// and mail (webmail) users, and which of them this server offers.
//
// Every field is described once in the field table (24 fields: the primary
// and secondary contact addresses, a notification-profile name and 21
// notification switches); FIELD_SORT is the order in which they are shown
// and saved. A server offers a field unless a service it depends on is off
// (automatic certificates, brute-force protection, bandwidth notices,
// two-factor authentication) or a server setting removes it.
//
// The table is shared by the process: get_active_contact_fields removes the
// fields the server does not offer from it, and those removals stay until
// the table is refilled (get_all_possible_contact_fields,
// get_active_webmail_contact_fields) or emptied (clear_cache).
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/LocaleString.hpp"

namespace Orvane::CustInfo::Model {

using json = nlohmann::json;

enum class Kind { SYSTEM_USER, VIRTUAL_USER };
inline constexpr Kind SYSTEM_USER = Kind::SYSTEM_USER;
inline constexpr Kind VIRTUAL_USER = Kind::VIRTUAL_USER;

enum class FieldType { STRING, BOOLEAN };
inline constexpr std::string_view type_name(FieldType t) { return t == FieldType::STRING ? "string" : "boolean"; }

struct Field {
    FieldType type = FieldType::STRING;
    json default_value;                 // "" for texts; 0, or the default status, for switches
    std::vector<std::string> features;  // offered only with at least one of them
    LocaleString descp{"Contact field"};
    std::function<bool(const json&)> validator;
    std::string ovuser_key;      // the same value's key in the account data
    std::string onchangeparent;  // the switch this one follows in the page ("" for none)
    std::optional<LocaleString> infotext;
    bool disable_guard = false;   // notifies when its guarded switch goes off
    bool off_by_default = false;
};

using FieldMap = std::map<std::string, Field>;

// Field names used outside this package.
inline constexpr std::string_view EMAIL_FIELD = "email";
inline constexpr std::string_view SECOND_EMAIL_FIELD = "second_email";
inline constexpr std::string_view PROFILE_FIELD = "notification_profile";

// The order of the fields (all 24).
extern const std::array<std::string_view, 24> FIELD_SORT;
// The fields a mail user may have.
extern const std::array<std::string_view, 6> WEBMAIL_FIELDS;
// (guard switch, guarded switch): the guard asks to hear when the guarded
// notification is switched off.
extern const std::array<std::pair<std::string_view, std::string_view>, 5> DISABLE_GUARDS;

// Names under which server facts are read.
inline constexpr std::string_view AUTOSSL_CACHE = "orvane";                      // global cache
inline constexpr std::string_view AUTOSSL_CACHE_KEY = "has_autossl";             // the service is on
inline constexpr std::string_view AUTOSSL_FIELD_KEY_PREFIX = "autossl_notify_";  // + field name
inline constexpr std::string_view AUTOSSL_FEATURE = "autossl";
inline constexpr std::string_view CONTACT_FEATURE = "updatecontact";
inline constexpr std::string_view SETTING_EXPIRING_CERTIFICATES = "notify_expiring_certificates";
inline constexpr std::string_view SETTING_SKIPBOXCHECK = "skipboxcheck";
// The name of the mail client application (Orvane::App).
inline constexpr std::string_view WEBMAIL_APP = "webmail";

// Components asked whether a service is on.
inline constexpr std::string_view BULWARK_MODULE = "Orvane::Config::Bulwark";
inline constexpr std::string_view BANDWIDTH_MODULE = "Orvane::BandwidthMgr";
inline constexpr std::string_view TWOFACTOR_MODULE = "Orvane::Security::Authn::TwoFactorAuth::Enabled";
// What each of them provides: true when its service is on.
struct ServiceSwitchInterface {
    std::function<bool()> is_enabled;
};

// Fills the table with all 24 fields and returns it.
const FieldMap& get_all_possible_contact_fields();
// Fills the table when empty, removes what the server does not offer and
// returns it. Throws Exception::ModuleLoadError when a service component is
// missing, and what the components and the settings loader throw.
const FieldMap& get_active_contact_fields(Kind kind);
// The active fields for VIRTUAL_USER that WEBMAIL_FIELDS names (a new map;
// the table is refilled first). Throws as get_active_contact_fields.
FieldMap get_active_webmail_contact_fields();
// The mail-user map for mail users, else the active fields for SYSTEM_USER.
FieldMap get_contact_fields(bool is_virtual);
void clear_cache();

// Whether password reset is on for the kind of user (server settings
// acctrevive / acctrevive_sub).
bool _can_reset_password(Kind kind);
// 1, or 0 on a sandbox installation (Logger::is_sandbox); once per process.
int _default_notification_status();
// The empty text or an RFC address; a missing (null) value is refused.
bool _valid_email_field(const json& value);

}  // namespace Orvane::CustInfo::Model
