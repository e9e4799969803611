#include "Orvane/UserManager/Record.hpp"

#include <sys/random.h>

#include <algorithm>
#include <ctime>

#include "Orvane/Digest.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Hostname.hpp"
#include "Orvane/UserManager/Annotation.hpp"
#include "Orvane/UserManager/Hooks.hpp"
#include "Orvane/UserManager/Issue.hpp"
#include "Orvane/Validate/Domain.hpp"
#include "Orvane/Validate/EmailRFC.hpp"
#include "Orvane/Validate/Username.hpp"
#include "Orvane/Validate/VirtualUsername.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::UserManager {

namespace {

using json = nlohmann::json;

constexpr std::int64_t MIN_INVITE_EXPIRATION = 1300000000;
constexpr int MAX_OVERLAY_DEPTH = 9;

std::string text_of(const json& v) {
    if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
    return Value::to_text(v);
}

bool is_01(const json& v) {
    const std::string t = text_of(v);
    return t == "0" || t == "1";
}

bool contains(auto const& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// ^ [+]? [0-9 #*]+ (?: ;ext=[0-9]+ )? $
bool valid_phone_number(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && s[i] == '+') ++i;
    const std::size_t body = i;
    while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == ' ' || s[i] == '#' || s[i] == '*'))
        ++i;
    if (i == body) return false;
    if (i == s.size()) return true;
    constexpr std::string_view ext = ";ext=";
    if (s.substr(i, ext.size()) != ext) return false;
    i += ext.size();
    if (i == s.size()) return false;
    return std::all_of(s.begin() + static_cast<long>(i), s.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

std::uint32_t random_below_billion() {
    std::uint32_t r = 0;
    do {
        if (::getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) r = static_cast<std::uint32_t>(::random());
    } while (r >= 4000000000U);
    return r % 1000000000U;
}

json merged(const json& old_value, const json& changes, int depth) {
    if (depth > MAX_OVERLAY_DEPTH) throw Exception::InvalidParameter("The changes nest too deeply.");
    json out = old_value.is_object() ? old_value : json::object();
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value().is_object()) {
            out[it.key()] = merged(out.value(it.key(), json::object()), it.value(), depth + 1);
        } else {
            out[it.key()] = it.value();
        }
    }
    return out;
}

}  // namespace

Record::Record(json attrs) { init(std::move(attrs)); }

Record::Record(json attrs, NoValidation) {
    if (attrs.is_null()) attrs = json::object();
    if (!attrs.is_object()) throw Exception::InvalidParameter("A record is made from a map of attributes.");
    attrs_ = std::move(attrs);
}

Record Record::Lite::upgrade_obj() const {
    Record full(attributes(), NoValidation{});
    full.set_annotation_list(annotation_list());
    return full;
}

std::optional<bool> Record::validate(std::string_view name, const json& value) const {
    if (name == "has_invite" || name == "synced_password" || name == "special" || name == "can_set_quota" ||
        name == "can_set_password") {
        return is_01(value);
    }
    if (name == "can_delete") throw Exception::InvalidParameter("“can_delete” cannot be set.");
    if (name == "type") {
        const std::string t = text_of(value);
        return t == "sub" || t == "hypothetical" || t == "service" || t == "orvane";
    }
    const std::string type = text_of(get("type"));
    if (name == "username") {
        const std::string user = text_of(value);
        if (user.empty()) return false;
        const std::string domain = text_of(get("domain"));
        if (type == "sub") {
            Validate::VirtualUsername::validate_or_die(user + "@" + domain);
        } else if (type == "orvane") {
            // The owner's own account has no domain: its name alone is checked.
            Validate::Username::validate_or_die(domain.empty() ? user : user + "@" + domain);
        }
        return true;
    }
    if (name == "domain") {
        const std::string domain = text_of(value);
        if (domain.empty()) return type == "orvane" || type == "service";
        if (type != "orvane") Validate::Domain::valid_domainname_for_customer_or_die(domain);
        return true;
    }
    if (name == "real_name") {
        const std::string rn = text_of(value);
        for (unsigned char c : rn) {
            if (c < 0x20 || c == 0x7f || REAL_NAME_FORBIDDEN.find(static_cast<char>(c)) != std::string_view::npos) {
                throw Exception::InvalidParameter(
                    "The name “[_1]” holds a character that a name may not contain: [join, ,_2].",
                    {rn, std::string(REAL_NAME_FORBIDDEN)}, {{"name", "real_name"}, {"value", rn}});
            }
        }
        return true;
    }
    if (name == "alternate_email") {
        const std::string a = text_of(value);
        return a.empty() || Validate::EmailRFC::is_valid(a);
    }
    if (name == "phone_number") {
        const std::string p = text_of(value);
        return p.empty() || valid_phone_number(p);
    }
    if (name == "avatar_url") {
        const std::string u = text_of(value);
        return u.empty() || u.starts_with("https://");
    }
    if (name == "invite_expiration") {
        if (value.is_null()) return true;
        const std::string t = text_of(value);
        if (t.empty() || t.find_first_not_of("0123456789.") != std::string::npos) return false;
        return Value::to_number(value) > MIN_INVITE_EXPIRATION;
    }
    return std::nullopt;
}

std::string Record::guid() {
    const std::string current = text_of(get("guid"));
    if (!current.empty()) return current;
    const std::string host = Sys::Hostname::gethostname().value_or("localhost");
    std::string g = text_of(get("username")) + ":" + text_of(get("domain")) + ":" +
                    std::to_string(static_cast<long long>(std::time(nullptr))) + ":" + Digest::sha256_hex(host) + ":" +
                    text_of(get("type")) + ":" + std::to_string(random_below_billion());
    for (char& c : g) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    set("guid", g);
    return g;
}

void Record::guid(std::string value) { accessor("guid", std::move(value)); }

std::optional<std::string> Record::password() const {
    const json& p = get("password");
    if (p.is_null()) return std::nullopt;
    return text_of(p);
}

void Record::password(std::string_view new_password) {
    if (new_password.empty()) return;
    const std::string pw(new_password);
    const auto& hooks = Hooks::get();
    set("password", pw);
    set("password_hash", hooks.generate_password_hash(pw));
    const std::string full = full_username().value_or("");
    set("digest_auth_hash", Digest::md5_hex(full + ":" + hooks.digest_realm() + ":" + pw));
}

std::optional<std::string> Record::full_username() const {
    const std::string user = text_of(get("username"));
    const std::string domain = text_of(get("domain"));
    if (!user.empty() && !domain.empty()) return user + "@" + domain;
    if (!user.empty()) return user;
    return std::nullopt;
}

int Record::has_expired_invite() const {
    if (!Value::is_true(get("has_invite"))) return 0;
    const json& exp = get("invite_expiration");
    if (exp.is_null()) return 1;
    return static_cast<double>(std::time(nullptr)) > Value::to_number(exp) ? 1 : 0;
}

json Record::services() const {
    json s = get("services").is_object() ? get("services") : json::object();
    for (auto name : SERVICES) {
        if (!s.contains(std::string(name)) || !s[std::string(name)].is_object()) s[std::string(name)] = {{"enabled", 0}};
    }
    return s;
}

void Record::services(json map) { set("services", std::move(map)); }

namespace {
void check_service_name(std::string_view service) {
    if (!contains(Record::SERVICES, service)) {
        throw Exception::InvalidParameter("“[_1]” is not a service of a sub-account.", {std::string(service)});
    }
}
}  // namespace

int Record::has_service(std::string_view service) const {
    check_service_name(service);
    const json& s = get("services");
    if (!s.is_object() || !s.contains(std::string(service))) return 0;
    return Value::is_true(s[std::string(service)].value("enabled", json(0))) ? 1 : 0;
}

int Record::has_service(std::string_view service, bool state) {
    check_service_name(service);
    if (!attrs_["services"].is_object()) attrs_["services"] = json::object();
    json& entry = attrs_["services"][std::string(service)];
    if (!entry.is_object()) entry = json::object();
    entry["enabled"] = state ? 1 : 0;
    return state ? 1 : 0;
}

std::optional<std::string> Record::service() const {
    if (text_of(get("type")) != "service") return std::nullopt;
    for (auto name : SERVICES) {
        if (has_service(name)) return std::string(name);
    }
    return std::nullopt;
}

int Record::have_service_settings_changed(const Record& other, std::string_view service) const {
    if (password() || other.password()) return 1;
    if (!has_service(service) && !other.has_service(service)) return 0;
    const json a = services()[std::string(service)];
    const json b = other.services()[std::string(service)];
    std::vector<std::string> names;
    for (auto it = a.begin(); it != a.end(); ++it) names.push_back(it.key());
    for (auto it = b.begin(); it != b.end(); ++it) names.push_back(it.key());
    for (const auto& n : names) {
        if (text_of(a.value(n, json())) != text_of(b.value(n, json()))) return 1;
    }
    return 0;
}

int Record::can_delete() const {
    const std::string t = text_of(get("type"));
    return ((t == "sub" || t == "service") && !Value::is_true(get("special"))) ? 1 : 0;
}

const Annotation* Record::annotation() const {
    if (!annotation_list_) return nullptr;
    return annotation_list_->lookup(*this);
}

json Record::issues() const { return get("issues").is_array() ? get("issues") : json::array(); }
void Record::issues(json list) { set("issues", list.is_array() ? std::move(list) : json::array()); }
void Record::add_issue(json fields) {
    json list = issues();
    list.push_back(Issue(std::move(fields)).as_hashref());
    set("issues", std::move(list));
}

void Record::absorb_service_account_attributes(const Record& service_record) {
    const auto service = service_record.service();
    if (!service) throw Exception::InvalidParameter("The service account stands for no service.");
    json mine = services();
    const json theirs = service_record.services()[*service];
    for (auto it = theirs.begin(); it != theirs.end(); ++it) mine[*service][it.key()] = it.value();
    services(std::move(mine));
    json list = issues();
    for (const auto& i : service_record.issues()) list.push_back(i);
    issues(std::move(list));
}

Record Record::overlay(const json& changes) const {
    if (!changes.is_object()) throw Exception::InvalidParameter("The changes of a record must be a map.");
    Record out(merged(attributes(), changes, 1));
    out.set_annotation_list(annotation_list_);
    return out;
}

namespace {
json serializable_list(const json& list) {
    json out = json::array();
    if (!list.is_array()) return out;
    for (const auto& e : list) out.push_back(e);
    return out;
}
}  // namespace

json Record::merge_candidates_serializable() const { return serializable_list(get("merge_candidates")); }
json Record::dismissed_merge_candidates_serializable() const {
    return serializable_list(get("dismissed_merge_candidates"));
}

json Record::as_hashref(bool include_all) {
    guid();
    json out = json::object();
    for (auto name : INTRINSIC_BOOLEANS) out[std::string(name)] = Value::is_true(get(name)) ? 1 : 0;
    for (auto name : DYNAMIC_BOOLEANS) {
        int v;
        if (name == "can_delete") {
            v = can_delete();
        } else if (name == "has_expired_invite") {
            v = has_expired_invite();
        } else {
            v = Value::is_true(get(name)) ? 1 : 0;
        }
        out[std::string(name)] = v;
    }
    for (auto name : INTRINSIC_OTHERS) out[std::string(name)] = get(name);
    for (auto name : DYNAMIC_OTHERS) {
        json v;
        if (name == "full_username") {
            auto f = full_username();
            v = f ? json(*f) : json();
        } else if (name == "services") {
            v = services();
        } else if (name == "issues") {
            v = issues_serializable();
        } else if (name == "merge_candidates") {
            v = merge_candidates_serializable();
        } else if (name == "dismissed_merge_candidates") {
            v = dismissed_merge_candidates_serializable();
        } else {
            v = get(name);
        }
        out[std::string(name)] = std::move(v);
    }
    if (!include_all) {
        out.erase("password_hash");
        out.erase("digest_auth_hash");
    }
    return out;
}

json Record::TO_JSON() const {
    json out = attributes();
    for (const char* secret : {"password", "password_hash", "digest_auth_hash"}) out.erase(secret);
    return out;
}

std::vector<std::string> Record::stored_columns() const {
    std::vector<std::string> cols;
    for (auto n : INTRINSIC_BOOLEANS) cols.emplace_back(n);
    for (auto n : INTRINSIC_OTHERS) cols.emplace_back(n);
    std::sort(cols.begin(), cols.end());
    return cols;
}

std::pair<std::string, DBI::Binds> Record::as_insert() {
    const json row = as_hashref(true);
    const auto cols = stored_columns();
    std::string names, marks;
    DBI::Binds values;
    for (const auto& c : cols) {
        if (!names.empty()) {
            names += ", ";
            marks += ", ";
        }
        names += c;
        marks += "?";
        values.push_back(row[c]);
    }
    return {"INSERT INTO " + std::string(TABLE) + " (" + names + ") VALUES (" + marks + ")", values};
}

std::pair<std::string, DBI::Binds> Record::as_update() {
    const json row = as_hashref(true);
    std::string sets;
    DBI::Binds values;
    for (const auto& c : stored_columns()) {
        if (c == "guid") continue;
        if (!sets.empty()) sets += ", ";
        sets += c + " = ?";
        values.push_back(row[c]);
    }
    values.push_back(row["guid"]);
    return {"UPDATE " + std::string(TABLE) + " SET " + sets + " WHERE guid = ?", values};
}

}  // namespace Orvane::UserManager
