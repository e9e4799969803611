// The request driver: entry point, road switches, lookup, delay, session.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "Orvane/AcctUtils/DomainOwner/Tiny.hpp"
#include "Orvane/App.hpp"
#include "Orvane/Config/HasOvUserFile.hpp"
#include "Orvane/Config/LoadOvConf.hpp"
#include "Orvane/Config/LoadOvUserFile.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Form.hpp"
#include "Orvane/HTTP.hpp"
#include "Orvane/Locale/Utils/SpecialCase.hpp"
#include "Orvane/Logger.hpp"
#include "Orvane/LoginTheme.hpp"
#include "Orvane/Mkdir.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/TimeHiRes.hpp"
#include "Orvane/Validate/Username.hpp"
#include "Orvane/Validate/VirtualUsername.hpp"
#include "Orvane/Value.hpp"
#include "base/acctrevive/Log.hpp"
#include "base/acctrevive/acctrevive.hpp"

namespace base::acctrevive {

namespace {
struct Done {};

bool setting_on(const std::string& key) {
    const auto& conf = state().ovconf_ref;
    return conf.is_object() && conf.contains(key) && Orvane::Value::is_true(conf[key]);
}

bool contains_team_user(const std::string& text) {
    std::string lower = text;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("team_user") != std::string::npos;
}

// The first 8 bytes of HMAC-SHA-256(key: name, message: salt), big-endian.
std::uint64_t name_number(const std::string& user) {
    const std::string salt = Hooks::get().get_salt();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), user.data(), static_cast<int>(user.size()),
         reinterpret_cast<const unsigned char*>(salt.data()), salt.size(), digest, &len);
    std::uint64_t n = 0;
    for (int i = 0; i < 8; ++i) n = (n << 8) | digest[i];
    return n;
}

bool has_control_characters(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

void lookup_info(const std::string& reset_text, const std::string& invite_text, const std::string& user = {}) {
    const bool reset = state().ENTRY_POINT == RESET_ENTRY_POINT;
    std::string line = reset ? reset_text : invite_text;
    if (!user.empty()) line += " User: " + log_text(user) + ".";
    line += " Client: " + log_text(remote_addr()) + ".";
    log_info(line);
}

}  // namespace

State& state() {
    static State s;
    return s;
}

void done() { throw Done{}; }

std::string _parse_script_name(const std::string& name) {
    const auto slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string _get_login_theme() {
    const char* env = std::getenv("LOGIN_THEME");
    if (env != nullptr && *env != '\0') return env;
    return Orvane::LoginTheme::get_login_theme();
}

std::string _get_storage_path(const std::string& entry_point) {
    return Orvane::Paths::resolve(entry_point == RESET_ENTRY_POINT ? RESET_STORAGE_PATH : INVITE_STORAGE_PATH);
}

void initialize_system() {
    auto& st = state();
    try {
        Orvane::Mkdir::ensure_directory_existence_and_mode(st.STORAGE_PATH, 0700);
        Orvane::Mkdir::ensure_directory_existence_and_mode(st.STORAGE_PATH + "/" + FLOOD_DIR, 0700);
    } catch (const std::exception& e) {
        log_warn("The storage directory “" + st.STORAGE_PATH + "” cannot be made: " + log_text(e.what()));
    }
    struct stat sb {};
    if (lstat(st.STORAGE_PATH.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode)) {
        log_warn("The storage directory “" + st.STORAGE_PATH + "” is not a directory.");
        done();
    }
}

std::string session_file_name(const std::string& user) { return Orvane::Invite::Storage::session_file_name(user); }

std::string _pseudonym(const std::string& user) { return PSEUDONYM_PREFIX + std::to_string(name_number(user)); }

unsigned _user_delay_ms(const std::string& user) { return static_cast<unsigned>(name_number(user) % MAX_DELAY_MS); }

void _mask_user_timing(const std::string& user) {
    if (const unsigned ms = _user_delay_ms(user); ms != 0) Orvane::TimeHiRes::sleep(ms / 1000.0);
}

std::string _get_session_path(const std::string& user, bool bad_user) {
    const std::string name = bad_user ? _pseudonym(session_file_name(user)) : session_file_name(user);
    return state().STORAGE_PATH + "/" + name;
}

std::string _get_flood_control_path(const std::string& user, bool bad_user, const std::string& stage) {
    const std::string name = bad_user ? _pseudonym(session_file_name(user)) : session_file_name(user);
    return state().STORAGE_PATH + "/" + FLOOD_DIR + "/" + name + FLOOD_SEPARATOR + stage;
}

Lookup validate_and_lookup_user(const std::string& user, const std::string& appname, const std::string& entry_point,
                                bool team_user) {
    (void)entry_point;
    Lookup r;
    if (user.empty()) return r;
    if (has_control_characters(user)) {
        lookup_info("Reset refused for a name with control characters.",
                    "Invitation refused for a name with control characters.");
        return r;
    }
    const auto at = user.find('@');
    if (team_user && at != std::string::npos) {
        // team user @ domain [@ rest]
        const std::string name = user.substr(0, at);
        const auto at2 = user.find('@', at + 1);
        const std::string domain = user.substr(at + 1, at2 == std::string::npos ? std::string::npos : at2 - at - 1);
        r.owner = Orvane::AcctUtils::DomainOwner::Tiny::getdomainowner(domain, {.default_owner = std::string()});
        if (!r.owner.empty()) {
            const std::string home = Orvane::PwCache::gethomedir(r.owner).value_or("");
            if (Hooks::get().get_team_user(r.owner, name)) {
                r.bad_user = false;
                r.domain = domain;
                r.homedir = home;
                return r;
            }
        }
        lookup_info("Reset requested for an unknown team user.", "Invitation opened for an unknown team user.");
        return r;
    }
    if (at != std::string::npos) {
        Orvane::Validate::VirtualUsername::validate_or_die(user);
        const std::string local = user.substr(0, at);
        const std::string domain = user.substr(at + 1);
        r.owner = Orvane::AcctUtils::DomainOwner::Tiny::getdomainowner(domain, {.default_owner = std::string()});
        if (!r.owner.empty()) {
            r.homedir = Orvane::PwCache::gethomedir(r.owner).value_or("");
            r.guid = Hooks::get().subaccount_guid(r.owner, local, domain);
            if (!r.homedir.empty() && !r.guid.empty()) {
                r.bad_user = false;
                r.domain = domain;
                return r;
            }
            r.homedir.clear();
        }
        lookup_info("Reset requested for an unknown sub-account.", "Invitation opened for an unknown sub-account.");
        return r;
    }
    if (appname == APPNAME) {
        if (!Orvane::Validate::Username::is_valid(user) || user == SUPERUSER) {
            lookup_info("Reset requested for an invalid account name.",
                        "Invitation opened for an invalid account name.");
            return r;
        }
        r.homedir = Orvane::PwCache::gethomedir(user).value_or("");
        if (r.homedir.empty()) {
            lookup_info("Reset requested for an unknown account.", "Invitation opened for an unknown account.");
            return r;
        }
        bool demo = false;
        if (Orvane::Config::HasOvUserFile::has_ovuser_file(user)) {
            const auto data = Orvane::Config::LoadOvUserFile::loadovuserfile(user);
            r.domain = Orvane::Value::to_text(data.get("DOMAIN"));
            demo = Orvane::Value::is_true(data.get("DEMO"));
        }
        if (r.domain.empty()) {
            lookup_info("Reset refused for an account without a domain.",
                        "Invitation refused for an account without a domain.", user);
        } else if (demo) {
            lookup_info("Reset refused for a demonstration account.",
                        "Invitation refused for a demonstration account.", user);
        } else {
            r.bad_user = false;
            r.owner = user;
        }
        return r;
    }
    if (state().ENTRY_POINT == RESET_ENTRY_POINT)
        throw Orvane::Exception::Unsupported("No account kind fits the name “[_1]” for a reset.", {user});
    throw Orvane::Exception::Unsupported("No account kind fits the invited name “[_1]”.", {user});
}

namespace {

void lookup_failed(const std::exception& e, bool reset) {
    const auto* err = dynamic_cast<const Orvane::Exception::Error*>(&e);
    if (err != nullptr && err->isa("Orvane::Exception::InvalidParameter")) {
        reset ? render_no_user_form("lookup_invalid") : render_failure(INVITE_ENTRY_POINT, "invite_invalid");
    } else if (err != nullptr && err->isa("Orvane::Exception::Unsupported")) {
        reset ? render_no_user_form("lookup_unknown") : render_failure(INVITE_ENTRY_POINT, "invite_invalid");
    } else {
        log_warn("The account lookup failed: " + log_text(Orvane::Exception::get_string(e)));
        reset ? render_no_user_form("lookup_failed") : render_failure(INVITE_ENTRY_POINT, "lookup_failed");
    }
}

void run(const std::string& script_name) {
    auto& st = state();
    Orvane::App::set_appname(APPNAME);
    const std::string appname = Orvane::App::appname;
    st.ENTRY_POINT = _parse_script_name(script_name);
    st.LOGIN_THEME = _get_login_theme();
    st.STORAGE_PATH = _get_storage_path(st.ENTRY_POINT);
    alarm(REQUEST_ALARM_SECONDS);

    Orvane::Locale::Utils::SpecialCase::get_unauthenticated_user_handle();
    st.ovconf_ref = Orvane::Config::LoadOvConf::loadovconf();

    const bool reset = st.ENTRY_POINT == RESET_ENTRY_POINT;
    const bool invite = st.ENTRY_POINT == INVITE_ENTRY_POINT;
    if ((reset && !setting_on("acctrevive") && !setting_on("acctrevive_sub")) || (invite && !setting_on("invite_sub")) ||
        (!reset && !invite)) {
        render_disabled(st.ENTRY_POINT);
        done();
    }

    Orvane::Form::file_uploads_allowed = false;
    Orvane::Form::max_body_bytes = MAX_BODY_BYTES;
    Orvane::Form::max_part_bytes = MAX_BODY_BYTES;
    const auto raw = Orvane::Form::parseform(-1, false);
    st.RAW_FORM = raw->fields;
    st.FORM = Orvane::Form::html_encode_form(*raw).fields;
    st.COOKIES = Orvane::HTTP::get_cookies();

    Account account;
    account.user = st.FORM.get("user");
    account.action = st.FORM.get("action");
    if (reset && account.user.empty()) {
        render_no_user_form({}, Orvane::Value::is_true(st.FORM.get("start", "0")));
        done();
    }
    account.team_user = st.FORM.exists("account_type") && contains_team_user(st.FORM.get("account_type"));
    if (account.team_user) st.STORAGE_PATH = Orvane::Paths::resolve(TEAM_STORAGE_PATH);
    account.is_subaccount = account.user.find('@') != std::string::npos;

    if (reset && ((account.is_subaccount && !setting_on("acctrevive_sub")) ||
                  (!account.is_subaccount && !setting_on("acctrevive")))) {
        render_disabled(st.ENTRY_POINT);
        done();
    }

    try {
        account.lookup = validate_and_lookup_user(account.user, appname, st.ENTRY_POINT, account.team_user);
    } catch (const std::exception& e) {
        lookup_failed(e, reset);
        done();
    }

    _mask_user_timing(account.user);
    auto session = Hooks::get().open_session(_get_session_path(account.user, account.lookup.bad_user), MAX_SESSION_AGE);
    initialize_system();

    if (reset) process_reset_password(account, *session);
    else process_invitation(account, *session);
}

}  // namespace

int script(const std::string& script_name) {
    try {
        run(script_name);
    } catch (const Done&) {
    } catch (const std::exception& e) {
        log_warn("The request failed: " + log_text(Orvane::Exception::get_string(e)));
        if (!state().headers_out) render_failure(state().ENTRY_POINT == INVITE_ENTRY_POINT ? INVITE_ENTRY_POINT : "");
    }
    if (state().out != nullptr) state().out->flush();
    return 0;
}

int request(std::ostream& out) {
    state() = State{};
    state().out = &out;
    const char* name = std::getenv("SCRIPT_NAME");
    return script(name != nullptr ? name : "");
}

}  // namespace base::acctrevive
