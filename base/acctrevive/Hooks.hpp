// base::acctrevive::Hooks: what the page program takes from panel packages
// that are built beside it.
//
// The page keeps its state in a page session (Orvane::PageRequest), counts
// attempts (Orvane::Security::FloodLimiter), shows and checks the obscured
// contact address (Orvane::ContactInfo::Challenge), draws security codes
// (Orvane::Rand), reaches the sub-account store (Orvane::UserManager), the
// panel globals (Orvane::initcp), the team configuration
// (Orvane::Team::Config) and the notification service (Orvane::Notify).
//
// Each one is a replaceable function here, so that tests can put fixtures
// in their place; the defaults are those packages (a team user's contact
// address comes from the team configuration). Rendering, themes, revision
// URLs, password strength and features are the packages themselves
// (Orvane::Template::Unauthenticated, Orvane::LoginTheme,
// Orvane::MagicRevision, Orvane::PasswdStrength::Check and the component
// Orvane::Features::Check), called directly.
//
// Tests swap single members with set() and call reset() afterwards.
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

}  // namespace base::acctrevive::Hooks
