#include "Orvane/UserManager/Services.hpp"

#include <unistd.h>

#include "Orvane/API.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Filedav.hpp"
#include "Orvane/Orvane.hpp"
#include "Orvane/UserManager/Storage.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::UserManager::Services {

namespace {

using json = nlohmann::json;

void refuse_root() {
    if (::geteuid() == 0) throw Exception::Generic("The services of a sub-account cannot be changed by the superuser.");
}

std::string text(const json& v) { return Value::to_text(v); }

json setting(const Record& r, std::string_view service, std::string_view name) {
    const json s = r.services()[std::string(service)];
    return s.value(std::string(name), json());
}

// Equal when both are missing, or both present and equal as text.
bool same(const json& a, const json& b) {
    if (a.is_null() || b.is_null()) return a.is_null() && b.is_null();
    return text(a) == text(b);
}

bool setting_changed(const Record& a, const Record& b, std::string_view service, std::string_view name) {
    return !same(setting(a, service, name), setting(b, service, name));
}

void require_synced_password(const Record& r) {
    if (!Value::is_true(r.get("synced_password"))) {
        throw Exception::Generic(
            "The sub-account “[_1]” cannot get new services: its password is not the same for all of its services.",
            {r.full_username().value_or("")});
    }
}

void annotate(Record& r, std::string_view service) {
    Storage::store(Annotation({{"service", std::string(service)},
                               {"username", r.get("username")},
                               {"domain", r.get("domain")},
                               {"owner_guid", r.guid()},
                               {"merged", 1},
                               {"dismissed_merge", 0}}));
}

// Runs a call and gives whether it worked; a failure is logged.
bool try_call(std::string_view module, std::string_view function, const json& args, const std::string& what) {
    try {
        Result r = API::execute(module, function, args);
        if (r.status()) return true;
        Debug::log_warn("Could not delete the " + what + ": " + r.errors_as_string("; "));
    } catch (const std::exception& e) {
        Debug::log_warn("Could not delete the " + what + ": " + Exception::get_string(e));
    }
    return false;
}

// The per-context error map emptied and the Filedav context set, for the
// length of a direct Filedav call.
class FiledavContext {
public:
    FiledavContext() : saved_errors_(std::move(Orvane::OVERROR)), saved_context_(Orvane::context) {
        Orvane::OVERROR.clear();
        Orvane::context = std::string(Filedav::CONTEXT);
    }
    ~FiledavContext() {
        Orvane::OVERROR = std::move(saved_errors_);
        Orvane::context = std::move(saved_context_);
    }
    std::optional<std::string> error() const {
        auto it = Orvane::OVERROR.find(std::string(Filedav::CONTEXT));
        if (it == Orvane::OVERROR.end() || it->second.empty()) return std::nullopt;
        return it->second;
    }

private:
    std::map<std::string, std::string> saved_errors_;
    std::string saved_context_;
};

void require_digest_hash(const Record& r) {
    if (Value::is_true(setting(r, "filedav", "enabledigest")) && text(r.get("digest_auth_hash")).empty()) {
        throw Exception::Generic(
            "Digest authentication cannot be turned on for “[_1]” without a new password: the account has no Digest "
            "hash.",
            {r.full_username().value_or("")});
    }
}

}  // namespace

int setup_email_if_needed(Record& record) {
    if (record.is_lite()) {
        throw Exception::InvalidParameter("The mail account can only be set up from a full sub-account record.");
    }
    if (!record.has_service("email")) return 1;
    require_synced_password(record);
    Result r = API::execute(EMAIL_MODULE, "add_pop",
                            {{"email", record.get("username")},
                             {"domain", record.get("domain")},
                             {"password_hash", record.get("password_hash")},
                             {"quota", setting(record, "email", "quota")},
                             {"send_welcome_email", Value::is_true(setting(record, "email", "send_welcome_email")) ? 1 : 0}});
    if (!r.status()) throw Exception::Error::raw<Exception::Generic>(r.errors_as_string("\n"));
    if (Value::is_true(record.get("has_invite")) && Value::is_true(setting(record, "email", "send_welcome_email"))) {
        API::execute(EMAIL_MODULE, "dispatch_client_settings",
                     {{"account", record.full_username().value_or("")}, {"to", record.get("alternate_email")}});
    }
    annotate(record, "email");
    return 1;
}

int setup_ftp_if_needed(Record& record) {
    if (!record.has_service("ftp")) return 1;
    require_synced_password(record);
    Result r = API::execute(FTP_MODULE, "add_ftp",
                            {{"user", record.get("username")},
                             {"pass_hash", record.get("password_hash")},
                             {"domain", record.get("domain")},
                             {"homedir", setting(record, "ftp", "homedir")},
                             {"quota", setting(record, "ftp", "quota")},
                             {"disallowdot", 0}});
    if (!r.status()) throw Exception::Error::raw<Exception::Generic>(r.errors_as_string("\n"));
    annotate(record, "ftp");
    return 1;
}

int setup_filedav_if_needed(Record& record) {
    FiledavContext ctx;
    if (!record.has_service("filedav")) return 1;
    require_synced_password(record);
    require_digest_hash(record);
    const json answer = Filedav::api2_addfiledav({{"user", record.get("username")},
                                                  {"domain", record.get("domain")},
                                                  {"password_hash", record.get("password_hash")},
                                                  {"digest_auth_hash", record.get("digest_auth_hash")},
                                                  {"homedir", setting(record, "filedav", "homedir")},
                                                  {"private", setting(record, "filedav", "private")},
                                                  {"perms", setting(record, "filedav", "perms")},
                                                  {"enabledigest", setting(record, "filedav", "enabledigest")}});
    const bool ok = answer.is_array() && !answer.empty() && answer.front().is_object() && !ctx.error();
    if (!ok) {
        if (auto e = ctx.error()) throw Exception::Error::raw<Exception::Generic>(*e);
        throw Exception::Generic("The file-access account “[_1]” could not be created.",
                                 {record.full_username().value_or("")});
    }
    annotate(record, "filedav");
    return 1;
}

int setup_services_for(Record& record) {
    refuse_root();
    using Setup = int (*)(Record&);
    using Delete = int (*)(const Record&);
    const std::pair<Setup, Delete> steps[] = {{setup_email_if_needed, delete_email_if_needed},
                                              {setup_ftp_if_needed, delete_ftp_if_needed},
                                              {setup_filedav_if_needed, delete_filedav_if_needed}};
    std::size_t done = 0;
    try {
        for (; done < std::size(steps); ++done) steps[done].first(record);
    } catch (...) {
        for (std::size_t i = 0; i < done; ++i) steps[i].second(record);
        throw;
    }
    return 1;
}

int delete_email_if_needed(const Record& record) {
    if (!record.has_service("email")) return 1;
    bool ok = true;
    try {
        Storage::delete_annotation(record, "email");
    } catch (const std::exception& e) {
        Debug::log_warn("Could not delete the mail annotation: " + Exception::get_string(e));
        ok = false;
    }
    ok = try_call(EMAIL_MODULE, "delete_pop", {{"email", record.get("username")}, {"domain", record.get("domain")}},
                  "mail account “" + record.full_username().value_or("") + "”") && ok;
    return ok ? 1 : 0;
}

int delete_ftp_if_needed(const Record& record) {
    if (!record.has_service("ftp")) return 1;
    bool ok = true;
    try {
        Storage::delete_annotation(record, "ftp");
    } catch (const std::exception& e) {
        Debug::log_warn("Could not delete the FTP annotation: " + Exception::get_string(e));
        ok = false;
    }
    ok = try_call(FTP_MODULE, "delete_ftp",
                  {{"user", record.get("username")}, {"domain", record.get("domain")}, {"destroy", 0}},
                  "FTP account “" + record.full_username().value_or("") + "”") && ok;
    return ok ? 1 : 0;
}

int delete_filedav_if_needed(const Record& record) {
    if (!record.has_service("filedav")) return 1;
    bool ok = true;
    try {
        Storage::delete_annotation(record, "filedav");
    } catch (const std::exception& e) {
        Debug::log_warn("Could not delete the file-access annotation: " + Exception::get_string(e));
        ok = false;
    }
    ok = try_call(Filedav::MODULE, "delete_filedav", {{"login", record.full_username().value_or("")}},
                  "file-access account “" + record.full_username().value_or("") + "”") && ok;
    return ok ? 1 : 0;
}

int delete_services_for(const Record& record) {
    refuse_root();
    const int email = delete_email_if_needed(record);
    const int ftp = delete_ftp_if_needed(record);
    const int filedav = delete_filedav_if_needed(record);
    return (email && ftp && filedav) ? 1 : 0;
}

int adjust_services_for(const Record& old_record, Record& new_record) {
    int calls = 0;
    const json user = new_record.get("username");
    const json domain = new_record.get("domain");
    const std::string login = new_record.full_username().value_or("");
    const auto password = new_record.password();

    // Mail
    if (new_record.has_service("email") && old_record.has_service("email")) {
        if (setting_changed(old_record, new_record, "email", "quota")) {
            API::execute_or_die(EMAIL_MODULE, "edit_pop_quota",
                                {{"email", user}, {"domain", domain}, {"quota", setting(new_record, "email", "quota")}});
            ++calls;
        }
        if (password) {
            API::execute_or_die(EMAIL_MODULE, "passwd_pop", {{"email", user}, {"domain", domain}, {"password", *password}});
            ++calls;
        }
    } else if (new_record.has_service("email")) {
        setup_email_if_needed(new_record);
    } else if (old_record.has_service("email")) {
        delete_email_if_needed(old_record);
    }

    // FTP
    if (new_record.has_service("ftp") && old_record.has_service("ftp")) {
        if (setting_changed(old_record, new_record, "ftp", "quota")) {
            API::execute_or_die(FTP_MODULE, "set_quota",
                                {{"user", user}, {"domain", domain}, {"quota", setting(new_record, "ftp", "quota")}});
            ++calls;
        }
        if (setting_changed(old_record, new_record, "ftp", "homedir")) {
            API::execute_or_die(FTP_MODULE, "set_homedir",
                                {{"user", user}, {"domain", domain}, {"homedir", setting(new_record, "ftp", "homedir")}});
            ++calls;
        }
        if (password) {
            API::execute_or_die(FTP_MODULE, "passwd", {{"user", user}, {"domain", domain}, {"pass", *password}});
            ++calls;
        }
    } else if (new_record.has_service("ftp")) {
        setup_ftp_if_needed(new_record);
    } else if (old_record.has_service("ftp")) {
        delete_ftp_if_needed(old_record);
    }

    // Filedav
    if (new_record.has_service("filedav") && old_record.has_service("filedav")) {
        if (setting_changed(old_record, new_record, "filedav", "homedir") ||
            setting_changed(old_record, new_record, "filedav", "private")) {
            API::execute_or_die(Filedav::MODULE, "set_homedir",
                                {{"login", login},
                                 {"domain", domain},
                                 {"homedir", setting(new_record, "filedav", "homedir")},
                                 {"private", setting(new_record, "filedav", "private")}});
            ++calls;
        }
        if (setting_changed(old_record, new_record, "filedav", "perms")) {
            API::execute_or_die(Filedav::MODULE, "set_perms",
                                {{"login", login}, {"perms", setting(new_record, "filedav", "perms")}});
            ++calls;
        }
        const bool digest_before = Value::is_true(setting(old_record, "filedav", "enabledigest"));
        const bool digest_after = Value::is_true(setting(new_record, "filedav", "enabledigest"));
        if (password) {
            API::execute_or_die(Filedav::MODULE, "set_password",
                                {{"login", login},
                                 {"password", *password},
                                 {"enabledigest", setting(new_record, "filedav", "enabledigest")}});
            ++calls;
        } else if (digest_after && !digest_before) {
            // Checked before the old account goes, so a failing set-up cannot lose it.
            require_digest_hash(new_record);
            API::execute_or_die(Filedav::MODULE, "delete_filedav", {{"login", old_record.full_username().value_or("")}});
            setup_filedav_if_needed(new_record);
            ++calls;
        } else if (digest_before && !digest_after) {
            FiledavContext ctx;
            Filedav::api2_set_digest_auth({{"login", login}, {"enabledigest", 0}});
            if (auto e = ctx.error()) throw Exception::Error::raw<Exception::Generic>(*e);
            ++calls;
        }
    } else if (new_record.has_service("filedav")) {
        setup_filedav_if_needed(new_record);
    } else if (old_record.has_service("filedav")) {
        delete_filedav_if_needed(old_record);
    }
    return calls;
}

}  // namespace Orvane::UserManager::Services
