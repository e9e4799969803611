// base::acctrevive: the account-recovery page (acctrevive.cgi).
//
// One CGI request per process. The last component of SCRIPT_NAME picks the
// road: RESET_ENTRY_POINT (an account's owner proves control of its contact
// address, receives a security code and sets a new password) or
// INVITE_ENTRY_POINT (an invited sub-account or team user sets a first
// password). Every step prints exactly one page and ends the request.
//
// A name that matches no account walks the same steps with fakes: a fixed
// fake contact address, pseudonymous session and counter files, and no
// message sent. Every request that reaches the lookup is delayed by a fixed
// per-name time, so neither the pages nor their timing tell whether an
// account exists.
//
// request() runs one request with the process's CGI environment and
// standard input and writes the response to `out`; it never exits and never
// throws (a failure escaping the roads is logged and answered with the
// failure page while no header is out).
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/IxHash.hpp"
#include "base/acctrevive/Hooks.hpp"
#include "platform/Orvane/Invite/Storage.hpp"

namespace base::acctrevive {

using json = nlohmann::json;
using Session = Hooks::Session;

// --- limits -------------------------------------------------------------------
inline constexpr int PUZZLE_TRIES = 3;
inline constexpr int SECCODE_TRIES = 3;
inline constexpr int FLOOD_TRIES = 6;
inline constexpr int FLOOD_WINDOW = 3600;
inline constexpr int RESEND_TRIES = 3;
inline constexpr int INVITE_TRIES = 3;
// The invitation's lifetime (Orvane::UserManager::MAX_SESSION_AGE).
inline constexpr long MAX_SESSION_AGE = 172800;
inline constexpr unsigned REQUEST_ALARM_SECONDS = 120;
// The largest per-name delay, in milliseconds (exclusive).
inline constexpr unsigned MAX_DELAY_MS = 500;
// The body cap of the page's small forms.
inline constexpr std::size_t MAX_BODY_BYTES = 64 * 1024;

// --- fixed names --------------------------------------------------------------
inline constexpr const char* RESET_ENTRY_POINT = "acctrevive";
inline constexpr const char* INVITE_ENTRY_POINT = "invitation";
inline constexpr const char* COOKIE_SUFFIX = "cookie";
inline constexpr const char* APPNAME = "orvane";
inline constexpr const char* SUPERUSER = "root";

// The storage directories: the reset road's, the invitation road's, and
// team users' on either road. The invitation helper writes its sessions into
// INVITE_STORAGE_PATH (TEAM_STORAGE_PATH for team users) under the name
// session_file_name(user).
inline constexpr const char* RESET_STORAGE_PATH = Orvane::Invite::Storage::RESET_STORAGE_PATH;
inline constexpr const char* INVITE_STORAGE_PATH = Orvane::Invite::Storage::INVITE_STORAGE_PATH;
inline constexpr const char* TEAM_STORAGE_PATH = Orvane::Invite::Storage::TEAM_STORAGE_PATH;
// The counters' subdirectory of a storage directory, and the separator
// between name and stage.
inline constexpr const char* FLOOD_DIR = "flood";
inline constexpr char FLOOD_SEPARATOR = '.';
// Unknown names are kept under this prefix and a number; no valid name
// begins with it.
inline constexpr const char* PSEUDONYM_PREFIX = "!unknown-";

// Template and theme documents.
inline constexpr const char* TEMPLATE_DIR = "templates";
inline constexpr const char* TEMPLATE_FILE = "acctrevive.tmpl";
inline constexpr const char* DEFAULT_DOCROOT = "/usr/local/orvane/base";
inline constexpr const char* THEME_DOC_EXT = "html";
inline constexpr const char* USER_PLACEHOLDER = "user";

// --- the request --------------------------------------------------------------
struct State {
    std::string ENTRY_POINT;
    std::string LOGIN_THEME;
    std::string STORAGE_PATH;  // resolved under the installation root
    json ovconf_ref = json::object();
    Orvane::IxHash RAW_FORM;
    Orvane::IxHash FORM;
    std::map<std::string, std::string> COOKIES;
    std::ostream* out = nullptr;
    bool headers_out = false;
};
// The state of the running request.
State& state();

// Runs one request (see above); gives the process's exit status (0).
int request(std::ostream& out);

// The driver: runs the request named by `script_name`; returns 0.
int script(const std::string& script_name);
// Ends the request (unwinds to script()).
[[noreturn]] void done();

std::string _parse_script_name(const std::string& name);
std::string _get_login_theme();
std::string _get_storage_path(const std::string& entry_point);
void initialize_system();

// The account lookup: bad-user flag, domain, home directory, owning account,
// record id.
struct Lookup {
    bool bad_user = true;
    std::string domain;
    std::string homedir;
    std::string owner;
    std::string guid;
};
Lookup validate_and_lookup_user(const std::string& user, const std::string& appname,
                                const std::string& entry_point, bool team_user);
// The per-name delay in milliseconds, and the sleep.
unsigned _user_delay_ms(const std::string& user);
void _mask_user_timing(const std::string& user);
std::string _get_session_path(const std::string& user, bool bad_user);
std::string _get_flood_control_path(const std::string& user, bool bad_user, const std::string& stage);
// The pseudonym of a name: PSEUDONYM_PREFIX and the digest's number.
std::string _pseudonym(const std::string& user);
// The file name of a name's session (slashes removed).
std::string session_file_name(const std::string& user);

// --- the roads ----------------------------------------------------------------
struct Account {
    std::string user;
    std::string action;
    bool is_subaccount = false;
    bool team_user = false;
    Lookup lookup;
};
void process_reset_password(const Account& account, Session& session);
void process_invitation(const Account& account, Session& session);

// Counts an attempt; nothing when `user` is empty; true when flooding.
std::optional<bool> is_flooding(const std::string& user, bool fake, const std::string& stage, int tries = 0);
bool send_reset_email(const std::string& user, const std::string& owner, const std::string& domain,
                      const std::string& code, const std::string& guid);
bool _show_one_try_left_message(int already_failed, int most_tries);
// Constant-time comparison of two secrets (false when either is empty).
bool secrets_equal(const std::string& a, const std::string& b);
// A session value as text; empty when it is missing.
std::string text_of(const nlohmann::json& data, const char* key);
// What is wrong with a typed new password and its confirmation: "no_password",
// "no_confirm", "mismatch"; empty when nothing is.
std::vector<std::string> new_password_issues(const std::string& password, const std::string& confirm);

// --- password change ----------------------------------------------------------
struct Change {
    bool status = false;
    std::string reason;
    std::vector<std::string> services;
};
Change set_password(const std::string& user, const std::string& password);
Change set_subaccount_password(const std::string& owner, const std::string& domain, const std::string& user,
                               const std::string& password);
Change set_team_user_password(const std::string& owner, const std::string& domain, const std::string& user,
                              const std::string& password);
struct SubChange {
    bool status = false;
    std::string reason;
    json services = json::object();
};
SubChange _update_sub_account_password(const std::string& owner, const std::string& local,
                                       const std::string& domain, const std::string& password);
bool send_reset_notification(const std::string& user, const std::string& ovuser, const std::string& domain,
                             bool is_subaccount, const std::vector<std::string>& services);

// The password's rating: true when it is at least the required strength
// of the account kind's application; `required` gets that strength.
bool password_is_strong_enough(const std::string& password, bool subaccount, int& required);
// The strength the account kind requires. Throws as
// Orvane::PasswdStrength::Check::get_required_strength.
int required_strength(bool subaccount);

// --- pages --------------------------------------------------------------------
void render_no_user_form(const std::string& issue = {}, bool no_warning = false);
void render_password_puzzle(const std::string& user, const std::string& puzzle, const std::string& cookie,
                            const std::string& issue = {}, bool one_try_left = false);
void render_reset_confirmation(const std::string& user, const std::string& cookie, const std::string& issue = {},
                               bool resend = false);
void render_token_mismatch(const std::string& user = {}, const std::string& issue = {}, bool one_try_left = false);
struct SetPasswordPage {
    std::string user{};
    std::string cookie{};
    std::vector<std::string> issues{};
    bool is_subaccount = false;
    std::string type{};
    int weak_required = -1;  // the required strength a refused password missed
};
void render_set_password(const SetPasswordPage& page);
void render_success(const std::string& user, bool is_subaccount, const std::string& type,
                    const std::vector<std::string>& services);
void render_failure(const std::string& type = {}, const std::string& reason = {});
void render_too_many_requests();
void render_too_many_failures(const std::string& type);
void render_suspended_account(const std::string& user);
void render_disabled(const std::string& type);

void render_standard_headers(const std::string& cookie_prefix = {}, const std::optional<std::string>& cookie = {});
void render_cookie(const std::string& name, const std::string& value);
bool render_template(json vars);
void render_intro();
void render_legacy_document(const std::string& docname, std::map<std::string, std::string> placeholders = {});
bool process_template(const std::string& file, const std::map<std::string, std::string>& placeholders);
std::string _make_span(const std::string& text, const std::string& id = {});

// The response's fixed header lines.
inline constexpr const char* STANDARD_HEADERS[] = {
    "Content-Type: text/html; charset=utf-8",
    "Cache-Control: no-store",
    "Referrer-Policy: no-referrer",
    "X-Frame-Options: DENY",
    "X-Content-Type-Options: nosniff",
};

}  // namespace base::acctrevive
