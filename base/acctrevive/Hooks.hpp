// base::acctrevive::Hooks: what the page program takes from panel packages
// that are built beside it.
//
// The page keeps its state in a page session (Orvane::PageRequest), counts
// attempts (Orvane::Security::FloodLimiter), shows and checks the obscured
// contact address (Orvane::ContactInfo::Challenge), draws security codes
// (Orvane::Rand), renders with the visitor template engine
// (Orvane::Template::Unauthenticated), finds theme documents
// (Orvane::LoginTheme) and revision URLs (Orvane::MagicRevision), rates
// passwords (Orvane::PasswdStrength), reaches the sub-account store
// (Orvane::UserManager), the panel globals (Orvane::initcp), the team
// configuration (Orvane::Team::Config), the notification service
// (Orvane::Notify) and the feature check (Orvane::Features::Check).
//
// Each one is a replaceable function here. The defaults are sane on their
// own: sessions and attempt counters are small files in the documented
// formats, codes and tokens come from getrandom(2), the challenge and the
// salt are Orvane::ContactInfo::Challenge's (a team user's address comes
// from the team configuration), templates render with
// the tt2 engine from the include path, theme documents are looked up below
// <docroot>/login, every password passes the strength check, and a
// component that nobody provided yet answers as "no such account" (the
// sub-account lookup) or as if it failed to load
// (Orvane::Exception::ModuleLoadError: the sub-account change). The team configuration and the notification
// service are reached through Orvane::Team::Config and Orvane::Notify.
//
// The packages, once present, install themselves with set(); tests swap
// single members and call reset() afterwards.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace base::acctrevive::Hooks {

using json = nlohmann::json;

// One page session: a token and a data map kept in one file.
class Session {
public:
    virtual ~Session() = default;
    // The data map (the file is read on first use); set_data replaces it.
    virtual json& data() = 0;
    virtual void set_data(json data) = 0;
    // Writes token, time and data; false when the path is refused.
    virtual bool save_session() = 0;
    virtual void unlink() = 0;
    // Draws and keeps a fresh token; gives it.
    virtual std::string new_cookie() = 0;
    // The current token (the stored one once the file was read).
    virtual std::string cookie() = 0;
    // Reads the file again; true when the stored token or `cookie` is empty
    // or the two differ (compared in constant time).
    virtual bool is_token_mismatched(const std::string& cookie) = 0;
};

// The obscured contact address of an account and its check.
struct Challenge {
    std::string obscured;   // what the puzzle page shows
    bool fake = true;       // the fixed fake address of unknown names
    // True when `answer` completes the real address; always false for a fake.
    std::function<bool(const std::string& answer)> verify;
};

struct Rendered {
    bool ok = false;
    std::string output;
    std::string error;  // the engine's error text when !ok
};

// The sub-account change's answer: the record's services map
// (service -> {enabled, ...}).
struct SubaccountEdit {
    json services = json::object();
};

struct Hooks {
    // --- sessions, counters, secrets ----------------------------------------
    // Opens the session at `path` (a fresh token is drawn at once). Throws
    // for a path that is a symbolic link or holds "..".
    std::function<std::unique_ptr<Session>(const std::string& path, long max_age)> open_session;
    // Counts one attempt in the counter file; true when flooding.
    std::function<bool(const std::string& path, int retries, int window)> is_flooding;
    // Random text of `length` characters from `chars`.
    std::function<std::string(std::size_t length, const std::string& chars)> getranddata;
    // The per-server salt (made once, kept in a file).
    std::function<std::string()> get_salt;
    // The contact-address challenge of `user` (e-mail contact, fake allowed).
    std::function<Challenge(const std::string& user, bool team_user)> make_challenge;

    // --- templates and themes -----------------------------------------------
    // Renders `file` from `include_path` with `vars` (which the engine
    // completes with its own helper variables).
    std::function<Rendered(const std::string& include_path, const std::string& file, const json& vars)>
        render_template;
    // The full path of a theme document, or nothing.
    std::function<std::optional<std::string>(const std::string& docname, const std::string& docext,
                                             const std::string& docroot, const std::string& appname,
                                             const std::string& logintheme)>
        getloginfile;
    // The login theme of the request when LOGIN_THEME is unset.
    std::function<std::string()> get_login_theme;
    // The revision URL of a static file.
    std::function<std::string(const std::string& path)> calculate_magic_url;
    // Whether the request came over HTTPS.
    std::function<bool()> is_https;

    // --- passwords ----------------------------------------------------------
    // The strength of `password` (0..100) and the strength required for
    // `app` (the account kind's application name).
    std::function<int(const std::string& password)> password_strength;
    std::function<int(const std::string& app)> required_strength;

    // --- accounts -----------------------------------------------------------
    // Orvane::initcp: the panel's per-account globals of `owner` (called
    // as the owner).
    std::function<void(const std::string& owner)> initcp;
    // Called as the owner: the record id (guid) of local@domain in the
    // owner's sub-account store, "" when there is none.
    std::function<std::string(const std::string& owner, const std::string& local, const std::string& domain)>
        subaccount_guid;
    // Called as the owner, after initcp: Orvane::UserManager::edit_user
    // with the new password, has_invite 0, no invite_expiration. Throws on
    // failure.
    std::function<SubaccountEdit(const std::string& owner, const std::string& local, const std::string& domain,
                                 const std::string& password)>
        edit_subaccount_password;
    // Orvane::Team::Config of `owner`: the team user's record, or nothing.
    std::function<std::optional<json>(const std::string& owner, const std::string& team_user)> get_team_user;
    // Orvane::Team::Config of `owner`: set_password. Throws on failure.
    std::function<void(const std::string& owner, const std::string& team_user, const std::string& password)>
        set_team_password;
    // Orvane::Features::Check::check_feature_for_user.
    std::function<bool(const std::string& user, const std::string& feature)> check_feature_for_user;

    // --- notification -------------------------------------------------------
    // Orvane::Notify::notification_class(class, application, ordered named
    // values as [key, value] pairs). Throws when the service cannot be loaded.
    std::function<void(const std::string& cls, const std::string& application, const json& args)>
        notification_class;
};

// The hooks in force. Never throws.
const Hooks& get();
// Replaces the members of `h` that are set; returns the hooks in force.
const Hooks& set(const Hooks& h);
// Back to the defaults.
void reset();
Hooks defaults();

// The default theme directory below the document root.
inline constexpr const char* LOGIN_THEME_DIR = "login";
inline constexpr const char* DEFAULT_LOGIN_THEME = "orvane";

}  // namespace base::acctrevive::Hooks
