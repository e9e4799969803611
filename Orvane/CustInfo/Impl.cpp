#include "Orvane/CustInfo/Impl.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>

#include "Orvane/AdminBin.hpp"
#include "Orvane/AdminBin/Call.hpp"
#include "Orvane/App.hpp"
#include "Orvane/CachedDataStore.hpp"
#include "Orvane/Config/LoadOvUserFile.hpp"
#include "Orvane/ContactInfo/Notify.hpp"
#include "Orvane/CustInfo/Hooks.hpp"
#include "Orvane/CustInfo/Model.hpp"
#include "Orvane/CustInfo/Util.hpp"
#include "Orvane/CustInfo/Validate.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Encoder/Tiny.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/IP/Remote.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/StringFunc/Trim.hpp"
#include "Orvane/Team/Config.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::CustInfo::Impl {
namespace {

using Model::Field;
using Model::FieldMap;
using Model::FieldType;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string text_of(const json& v) { return v.is_null() ? "" : Value::to_text(v); }

// Who the user is, worked out once per operation.
struct Subject {
    Options o;
    bool is_virtual = false;
    bool is_team = false;  // a team user (TEAM_USER set, not a mail user)
};

void apply_defaults(Options& o) {
    if (o.appname.empty()) o.appname = App::appname;
    const auto& root = Hooks::get();
    if (o.ovuser.empty()) o.ovuser = root.current_user();
    if (o.ovhomedir.empty()) o.ovhomedir = root.homedir();
    if (o.username.empty()) o.username = root.authuser();
    if (o.username.empty()) o.username = o.ovuser;
}

// Steps 1 and 2 of every operation: the kind of user, then its validation.
Subject start(Options o) {
    apply_defaults(o);
    Subject s;
    s.is_virtual = Util::is_user_virtual(o.appname, o.ovuser, o.username);
    Validate::validate_account_or_die(o.username, s.is_virtual, o.ovuser);
    s.is_team = !s.is_virtual && !env("TEAM_USER").empty();
    s.o = std::move(o);
    return s;
}

[[noreturn]] void no_directory(std::string_view user) {
    throw Exception::Generic("The system could not find the contact information directory of “[_1]”.",
                             {std::string(user)});
}

// The private directory, or "" when the user has none.
std::string private_dir(const Subject& s) {
    if (s.o.ovhomedir.empty()) return "";
    return Util::get_dot_orvane(s.o.ovhomedir, s.is_virtual, s.o.username);
}

std::string record_path(const std::string& dot_orvane) { return dot_orvane + "/" + CONTACT_FILE; }

json read_record(const std::string& dot_orvane) {
    json r = CachedDataStore::fetch_ref(Paths::resolve(record_path(dot_orvane)));
    return r.is_object() ? r : json::object();
}

json team_user_of(const Subject& s) {
    std::string owner = env("TEAM_OWNER");
    if (owner.empty()) owner = s.o.ovuser;
    return Team::Config(owner).get_team_user(env("TEAM_USER"));
}

// The two contact addresses where the record is not their source: index 0
// primary, 1 secondary; nothing for a mail user.
std::optional<std::array<std::string, 2>> outside_addresses(const Subject& s) {
    if (s.is_virtual) return std::nullopt;
    if (s.is_team) {
        const json t = team_user_of(s);
        return std::array<std::string, 2>{text_of(t.value("contact_email", json())),
                                          text_of(t.value("secondary_contact_email", json()))};
    }
    const auto emails = Config::LoadOvUserFile::load_or_die(s.o.ovuser).contact_emails_ar();
    return std::array<std::string, 2>{emails.size() > 0 ? emails[0] : "", emails.size() > 1 ? emails[1] : ""};
}

std::string field_value(const Subject& s, const json& record, const std::string& name,
                        const std::optional<std::array<std::string, 2>>& outside) {
    const bool primary = name == Model::EMAIL_FIELD, secondary = name == Model::SECOND_EMAIL_FIELD;
    if (outside && (primary || secondary)) return (*outside)[primary ? 0 : 1];
    std::string v = record.contains(name) ? text_of(record[name]) : "";
    if (primary && s.is_virtual && v.empty() && !s.o.no_default) v = s.o.username;
    return v;
}

json string_record(const std::string& name, const Field& f, std::string value) {
    if (value.empty()) value = text_of(f.default_value);
    return {{"name", name},
            {"value", std::move(value)},
            {"type", std::string(Model::type_name(f.type))},
            {"descp", f.descp.to_string()},
            {"display", 1}};
}

json boolean_record(const std::string& name, const Field& f, const json& record) {
    json value = f.default_value;
    if (record.contains(name) && !text_of(record[name]).empty()) value = static_cast<int>(Value::to_integer(record[name]));
    return {{"name", name},
            {"type", std::string(Model::type_name(f.type))},
            {"descp", f.descp.to_string()},
            {"display", 1},
            {"value", value},
            {"onchangeparent", f.onchangeparent},
            {"infotext", f.infotext ? f.infotext->to_string() : std::string()}};
}

enum class Want { STRINGS, SWITCHES, BOTH };

std::vector<json> fetch(const Subject& s, const std::string& dot_orvane, Want want, bool encode, bool check_features) {
    const json record = read_record(dot_orvane);
    const FieldMap fields = Model::get_contact_fields(s.is_virtual);
    std::optional<std::array<std::string, 2>> outside;
    if (want != Want::SWITCHES) outside = outside_addresses(s);
    std::vector<json> out;
    for (std::string_view sv : Model::FIELD_SORT) {
        const std::string name(sv);
        auto it = fields.find(name);
        if (it == fields.end()) continue;
        const Field& f = it->second;
        if (f.type == FieldType::STRING) {
            if (want == Want::SWITCHES) continue;
            std::string v = field_value(s, record, name, outside);
            out.push_back(string_record(name, f, encode ? Encoder::Tiny::safe_html_encode_str(v) : v));
        } else {
            if (want == Want::STRINGS) continue;
            if (check_features && !f.features.empty() && !_has_any_feature(f.features)) continue;
            out.push_back(boolean_record(name, f, record));
        }
    }
    return out;
}

// The record file, made (exactly 0640) when missing. Throws
// Exception::IO::FileCreateError.
void ensure_record_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, CONTACT_FILE_MODE);
    if (fd < 0) {
        if (errno == EEXIST) return;
        throw Exception::IO::FileCreateError({{"path", path}, {"error", errno}, {"permissions", CONTACT_FILE_MODE}});
    }
    const int rc = ::fchmod(fd, CONTACT_FILE_MODE);
    const int err = errno;
    ::close(fd);
    if (rc != 0)
        throw Exception::IO::FileCreateError({{"path", path}, {"error", err}, {"permissions", CONTACT_FILE_MODE}});
}

}  // namespace

int _has_any_feature(const std::vector<std::string>& features) {
    const auto& main_test = Hooks::get().hasfeature;
    for (const auto& f : features) {
        if (main_test ? main_test(f) : Hooks::get().root_hasfeature(f)) return 1;
    }
    return 0;
}

std::vector<json> fetch_addresses(const Options& options) {
    const Subject s = start(options);
    const std::string dir = private_dir(s);
    if (dir.empty()) no_directory(s.o.username);
    return fetch(s, dir, Want::STRINGS, true, false);
}

std::optional<std::vector<json>> fetch_preferences(const Options& options) {
    const Subject s = start(options);
    const std::string dir = private_dir(s);
    if (dir.empty()) return std::nullopt;
    return fetch(s, dir, Want::SWITCHES, false, true);
}

std::optional<std::vector<json>> fetch_display(const Options& options) {
    const Subject s = start(options);
    const std::string dir = private_dir(s);
    if (dir.empty()) return std::nullopt;
    return fetch(s, dir, Want::BOTH, false, false);
}

std::optional<std::vector<json>> save(Options options) {
    if (!_has_any_feature({std::begin(CONTACT_FEATURES), std::end(CONTACT_FEATURES)})) return std::nullopt;
    const Subject s = start(std::move(options));
    json data = s.o.data;
    const std::string dir = s.o.ovhomedir.empty() ? "" : Util::get_dir(s.o.ovhomedir, s.is_virtual, s.o.username);
    if (dir.empty()) no_directory(s.o.username);

    std::vector<json> records = _savecontactinfo(s.o, dir, std::move(data));

    const FieldMap active = Model::get_contact_fields(s.is_virtual);
    std::vector<json> kept;
    for (auto& r : records) {
        auto it = active.find(r["name"].get<std::string>());
        if (it == active.end()) continue;
        if (!it->second.features.empty() && !_has_any_feature(it->second.features)) continue;
        r["descp"] = it->second.descp.to_string();
        kept.push_back(std::move(r));
    }
    if (!s.is_team) AdminBin::adminrun(ADMIN_HELPER, ADMIN_FOLLOWUP, {s.is_virtual ? s.o.username : "0"});
    return kept;
}

std::vector<json> _savecontactinfo(Options o, const std::string& dir, json data) {
    Validate::validate_not_demo_mode_or_die();
    const FieldMap all = Model::get_all_possible_contact_fields();
    apply_defaults(o);
    if (o.appname.empty()) throw Exception::MissingParameter(Exception::Fields{{"name", "appname"}});
    if (o.ovuser.empty()) throw Exception::MissingParameter(Exception::Fields{{"name", "ovuser"}});
    if (o.username.empty()) throw Exception::MissingParameter(Exception::Fields{{"name", "username"}});
    if (!data.is_object()) data = json::object();

    const bool is_virtual = Util::is_user_virtual(o.appname, o.ovuser, o.username);
    const bool is_team = !is_virtual && !env("TEAM_USER").empty();

    // The whole read-modify-write runs under the record file's lock.
    const std::string path = Paths::resolve(record_path(Util::ensure_dot_orvane(dir)));
    ensure_record_file(path);
    CachedDataStore::LoadOptions load;
    load.mode = CONTACT_FILE_MODE;
    load.cache_file = false;
    auto store = CachedDataStore::loaddatastore(path, true, nullptr, load);
    if (!store || !store->is_locked())
        throw Exception::Generic("The system could not lock the contact information of “[_1]”.", {o.username});
    json record = store->data().is_object() ? store->data() : json::object();

    const auto prefs = ContactInfo::Notify::get_notification_preference_from_contact_data(record);

    json team;
    Config::OvUser::Object account;
    if (is_team) {
        std::string owner = env("TEAM_OWNER");
        if (owner.empty()) owner = o.ovuser;
        team = Team::Config(owner).get_team_user(env("TEAM_USER"));
    } else if (!is_virtual) {
        account = Config::LoadOvUserFile::load_or_die(o.ovuser);
    }

    std::vector<json> records;
    json deltas = json::object();
    bool own_address_changed = false;
    for (std::string_view sv : Model::FIELD_SORT) {
        const std::string name(sv);
        if (is_virtual && std::find(Model::WEBMAIL_FIELDS.begin(), Model::WEBMAIL_FIELDS.end(), sv) ==
                              Model::WEBMAIL_FIELDS.end())
            continue;
        const Field& f = all.at(name);
        const bool submitted = data.contains(name) && !data[name].is_null();
        json submitted_value = submitted ? data[name] : json();
        if (submitted && text_of(submitted_value) == EMPTY_MARKER) submitted_value = "";

        const json current = record.contains(name) && !record[name].is_null() ? record[name] : f.default_value;
        if (!submitted || f.features.empty() || !_has_any_feature(f.features)) continue;

        std::string display;
        if (f.type == FieldType::BOOLEAN) {
            record[name] = Value::is_true(submitted_value) ? 1 : 0;
            display = Value::is_true(submitted_value) ? ON_TEXT : OFF_TEXT;
        } else {
            const std::string v = Encoder::Tiny::safe_html_decode_str(StringFunc::Trim::ws_trim(text_of(submitted_value)));
            if (v.empty() || (f.validator && f.validator(v))) {
                record[name] = v;
                const bool primary = name == Model::EMAIL_FIELD, secondary = name == Model::SECOND_EMAIL_FIELD;
                if ((primary || secondary) && !is_team && !is_virtual &&
                    v != account.text(f.ovuser_key))
                    own_address_changed = true;
            } else if (record.contains(name)) {
                record[name] = Encoder::Tiny::safe_html_decode_str(text_of(record[name]));
            }
            display = StringFunc::Trim::ws_trim(record.contains(name) ? text_of(record[name]) : text_of(current));
        }
        const json stored = record.contains(name) ? record[name] : current;
        records.push_back({{"name", name}, {"display_value", display}, {"value", stored}});

        auto p = prefs.find(f.ovuser_key);
        if (auto d = ContactInfo::Notify::get_notification_delta(
                p == prefs.end() ? std::nullopt : std::optional<int>(p->second), current, stored))
            deltas[f.ovuser_key] = *d;
    }

    const std::string ip = IP::Remote::get_current_remote_ip();
    record["ip"] = ip;
    record["origin"] = ORIGIN;

    if (own_address_changed) {
        store->abort();
        throw Exception::Generic(
            "The contact address of an account can only be changed in the account’s contact settings.");
    }
    store->data(record);
    if (!store->save(load)) throw Exception::Generic("The system could not save the contact information of “[_1]”.", {o.username});

    if (!deltas.empty() && is_virtual) {
        AdminBin::adminstor(ADMIN_HELPER, ADMIN_NOTIFY_KEY,
                            {{"user", o.username}, {"origin", ORIGIN}, {"ip", ip}, {"notifications", deltas}});
    } else if (!deltas.empty() && is_team) {
        json emails = json::array();
        for (const char* k : {"contact_email", "secondary_contact_email"})
            if (!text_of(team.value(k, json())).empty()) emails.push_back(text_of(team[k]));
        deltas["ovuser_emails"] = emails;
        const std::string full = env("TEAM_USER") + "@" + env("TEAM_LOGIN_DOMAIN");
        try {
            AdminBin::Call::call("Orvane", ADMIN_HELPER, ADMIN_TEAM_NOTIFY, {full, full, ORIGIN, ip, deltas});
        } catch (const std::exception& e) {
            Debug::log_warn("The contact-change notice for “" + full + "” failed: " + Exception::get_string(e));
        }
    }
    return records;
}

}  // namespace Orvane::CustInfo::Impl
