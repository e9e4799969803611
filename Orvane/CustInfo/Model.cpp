#include "Orvane/CustInfo/Model.hpp"

#include <algorithm>

#include "Orvane/Config/LoadOvConf.hpp"
#include "Orvane/GlobalCache.hpp"
#include "Orvane/Logger.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Validate/Boolean.hpp"
#include "Orvane/Validate/EmailRFC.hpp"
#include "Orvane/Validate/FilesystemNodeName.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::CustInfo::Model {

const std::array<std::string_view, 24> FIELD_SORT = {
    "email",
    "second_email",
    "notification_profile",
    "notify_disk_limit",
    "notify_bandwidth_limit",
    "notify_email_quota_limit",
    "notify_ssl_expiry",
    "notify_autossl_expiry",
    "notify_autossl_expiry_coverage",
    "notify_autossl_renewal",
    "notify_autossl_renewal_coverage",
    "notify_autossl_renewal_coverage_reduced",
    "notify_autossl_renewal_uncovered_domains",
    "notify_account_login",
    "notify_account_login_for_known_netblock",
    "notify_account_login_notification_disabled",
    "notify_contact_address_change",
    "notify_contact_address_change_notification_disabled",
    "notify_password_change",
    "notify_password_change_notification_disabled",
    "notify_account_authn_link",
    "notify_account_authn_link_notification_disabled",
    "notify_twofactorauth_change",
    "notify_twofactorauth_change_notification_disabled",
};

const std::array<std::string_view, 6> WEBMAIL_FIELDS = {
    "email",
    "second_email",
    "notify_account_login",
    "notify_account_login_notification_disabled",
    "notify_contact_address_change",
    "notify_contact_address_change_notification_disabled",
};

const std::array<std::pair<std::string_view, std::string_view>, 5> DISABLE_GUARDS = {{
    {"notify_account_login_notification_disabled", "notify_account_login"},
    {"notify_contact_address_change_notification_disabled", "notify_contact_address_change"},
    {"notify_password_change_notification_disabled", "notify_password_change"},
    {"notify_account_authn_link_notification_disabled", "notify_account_authn_link"},
    {"notify_twofactorauth_change_notification_disabled", "notify_twofactorauth_change"},
}};

namespace {

constexpr std::string_view AUTOSSL_FIELDS[] = {
    "notify_autossl_expiry",           "notify_autossl_expiry_coverage",
    "notify_autossl_renewal",          "notify_autossl_renewal_coverage",
    "notify_autossl_renewal_coverage_reduced", "notify_autossl_renewal_uncovered_domains",
};
constexpr std::string_view BULWARK_FIELDS[] = {"notify_account_login", "notify_account_login_for_known_netblock",
                                               "notify_account_login_notification_disabled"};
constexpr std::string_view TWOFACTOR_FIELDS[] = {"notify_twofactorauth_change",
                                                 "notify_twofactorauth_change_notification_disabled"};
constexpr std::string_view INFOTEXT_FIELDS[] = {"notify_account_login_notification_disabled",
                                                "notify_contact_address_change_notification_disabled",
                                                "notify_password_change_notification_disabled"};
constexpr std::string_view OFF_BY_DEFAULT[] = {"notify_account_login_for_known_netblock",
                                               "notify_autossl_renewal_coverage_reduced"};

FieldMap& table() {
    static FieldMap t;
    return t;
}

template <std::size_t N>
bool among(const std::string_view (&list)[N], std::string_view name) {
    return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

const std::string_view* guarded_by(std::string_view guard) {
    for (const auto& [g, guarded] : DISABLE_GUARDS)
        if (g == guard) return &guarded;
    return nullptr;
}

bool valid_profile(const json& v) {
    return v.is_string() && !v.get<std::string>().empty() &&
           Validate::FilesystemNodeName::is_valid(v.get<std::string>());
}

LocaleString address_label(bool secondary) {
    const bool reset = _can_reset_password(SYSTEM_USER) || _can_reset_password(VIRTUAL_USER);
    if (secondary)
        return reset ? LocaleString("Secondary contact email address (also used to reset your password)")
                     : LocaleString("Secondary contact email address");
    return reset ? LocaleString("Contact email address (also used to reset your password)")
                 : LocaleString("Contact email address");
}

// The label of each switch.
const char* switch_label(std::string_view name) {
    static const std::map<std::string_view, const char*> labels = {
        {"notify_disk_limit", "My account approaches its disk quota"},
        {"notify_bandwidth_limit", "My account approaches its bandwidth limit"},
        {"notify_email_quota_limit", "A mail account approaches its quota"},
        {"notify_ssl_expiry", "A certificate on my domains is about to expire"},
        {"notify_autossl_expiry", "An automatic certificate is about to expire"},
        {"notify_autossl_expiry_coverage", "An expiring automatic certificate will not cover every domain"},
        {"notify_autossl_renewal", "An automatic certificate was renewed"},
        {"notify_autossl_renewal_coverage", "A renewed automatic certificate covers every domain"},
        {"notify_autossl_renewal_coverage_reduced", "A renewed automatic certificate covers fewer domains"},
        {"notify_autossl_renewal_uncovered_domains", "A renewed automatic certificate leaves domains uncovered"},
        {"notify_account_login", "Someone logs in to my account"},
        {"notify_account_login_for_known_netblock", "Someone logs in from a known network"},
        {"notify_account_login_notification_disabled", "Login notices are turned off"},
        {"notify_contact_address_change", "My contact address changes"},
        {"notify_contact_address_change_notification_disabled", "Contact-address notices are turned off"},
        {"notify_password_change", "My password changes"},
        {"notify_password_change_notification_disabled", "Password-change notices are turned off"},
        {"notify_account_authn_link", "An external login is linked to my account"},
        {"notify_account_authn_link_notification_disabled", "External-login notices are turned off"},
        {"notify_twofactorauth_change", "Two-factor authentication changes"},
        {"notify_twofactorauth_change_notification_disabled", "Two-factor notices are turned off"},
    };
    auto it = labels.find(name);
    return it == labels.end() ? "Notification" : it->second;
}

Field switch_field(std::string_view name) {
    Field f;
    f.type = FieldType::BOOLEAN;
    f.off_by_default = among(OFF_BY_DEFAULT, name);
    f.default_value = f.off_by_default ? 0 : _default_notification_status();
    f.validator = [](const json& v) { return Validate::Boolean::is_valid(v); };
    f.ovuser_key = std::string(name);
    f.descp = LocaleString(LocaleString::Phrase::trusted(switch_label(name)));
    if (among(AUTOSSL_FIELDS, name)) {
        f.features = {std::string(AUTOSSL_FEATURE)};
        f.onchangeparent = std::string(AUTOSSL_FEATURE);
    } else {
        f.features = {std::string(CONTACT_FEATURE)};
    }
    if (const auto* guarded = guarded_by(name)) {
        f.disable_guard = true;
        f.onchangeparent = std::string(*guarded);
    }
    if (among(INFOTEXT_FIELDS, name))
        f.infotext = LocaleString("You will receive one last notice when these notices are turned off.");
    return f;
}

void fill_table() {
    FieldMap& t = table();
    t.clear();
    for (bool secondary : {false, true}) {
        Field f;
        f.default_value = "";
        f.features = {std::string(CONTACT_FEATURE)};
        f.descp = address_label(secondary);
        f.validator = &_valid_email_field;
        f.ovuser_key = secondary ? "CONTACTEMAIL2" : "CONTACTEMAIL";
        t.emplace(secondary ? SECOND_EMAIL_FIELD : EMAIL_FIELD, std::move(f));
    }
    Field profile;
    profile.default_value = "";
    profile.features = {std::string(CONTACT_FEATURE)};
    profile.descp = LocaleString("Notification profile");
    profile.validator = &valid_profile;
    profile.ovuser_key = std::string(PROFILE_FIELD);
    t.emplace(PROFILE_FIELD, std::move(profile));
    for (std::string_view name : FIELD_SORT)
        if (name.starts_with("notify_")) t.emplace(name, switch_field(name));
}

bool service_on(std::string_view module) {
    const auto& c = Registry::provided<ServiceSwitchInterface>(module);
    return c.is_enabled && c.is_enabled();
}

template <std::size_t N>
void remove_all(const std::string_view (&list)[N]) {
    for (std::string_view n : list) table().erase(std::string(n));
}

}  // namespace

bool _valid_email_field(const json& value) {
    if (!value.is_string()) return false;
    const std::string& text = value.get_ref<const std::string&>();
    return text.empty() || Validate::EmailRFC::is_valid(text);
}

bool _can_reset_password(Kind kind) {
    const json& conf = Config::LoadOvConf::loadovconf_not_copy();
    const char* key = kind == VIRTUAL_USER ? "acctrevive_sub" : "acctrevive";
    return conf.is_object() && conf.contains(key) && Value::is_true(conf[key]);
}

int _default_notification_status() {
    static const int status = Logger::is_sandbox() ? 0 : 1;
    return status;
}

const FieldMap& get_all_possible_contact_fields() {
    fill_table();
    return table();
}

const FieldMap& get_active_contact_fields(Kind) {
    if (table().empty()) fill_table();
    if (!GlobalCache::data(AUTOSSL_CACHE, AUTOSSL_CACHE_KEY)) {
        remove_all(AUTOSSL_FIELDS);
    } else {
        for (std::string_view n : AUTOSSL_FIELDS)
            if (!GlobalCache::data(AUTOSSL_CACHE, std::string(AUTOSSL_FIELD_KEY_PREFIX) + std::string(n)))
                table().erase(std::string(n));
    }
    const json& conf = Config::LoadOvConf::loadovconf_not_copy();
    auto setting = [&](std::string_view key) {
        return conf.is_object() && conf.contains(key) && Value::is_true(conf[std::string(key)]);
    };
    if (!setting(SETTING_EXPIRING_CERTIFICATES)) table().erase("notify_ssl_expiry");
    if (!service_on(BULWARK_MODULE)) remove_all(BULWARK_FIELDS);
    if (setting(SETTING_SKIPBOXCHECK)) table().erase("notify_email_quota_limit");
    if (!service_on(BANDWIDTH_MODULE)) table().erase("notify_bandwidth_limit");
    if (!service_on(TWOFACTOR_MODULE)) remove_all(TWOFACTOR_FIELDS);
    return table();
}

FieldMap get_active_webmail_contact_fields() {
    clear_cache();
    const FieldMap& active = get_active_contact_fields(VIRTUAL_USER);
    FieldMap out;
    for (std::string_view n : WEBMAIL_FIELDS)
        if (auto it = active.find(std::string(n)); it != active.end()) out.emplace(it->first, it->second);
    return out;
}

FieldMap get_contact_fields(bool is_virtual) {
    if (is_virtual) return get_active_webmail_contact_fields();
    return get_active_contact_fields(SYSTEM_USER);
}

void clear_cache() { table().clear(); }

}  // namespace Orvane::CustInfo::Model
