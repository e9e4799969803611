// Orvane: the root of the panel library, and the globals of the account
// the process works for.
//
// Code that acts for one panel account first calls initcp with the
// account's name; the rest of the library then reads who the account is
// (user, authuser), its home directory, its account data with domains and
// features (OVDATA, DOMAINS) from here:
//
//   Orvane::initcp("alice");                 // throws for an unknown account
//   if (Orvane::hasfeature("email")) ...
//   std::string home = Orvane::homedir.get();
//
// Code acting for an account must pass the account's name: initcp without a
// name and without REMOTE_USER leaves `user` empty, which counts as a root
// login (empty account data, and hasfeature denies nearly everything).
//
// The package also holds the per-context error table (OVERROR under
// context, filled by set_api_error and the privileged-call clients) and
// three lazy values: isreseller, homedir (lazy when the real user id is 0)
// and CONF (the server settings, loaded at first read).
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/App.hpp"

namespace Orvane {

using json = nlohmann::json;

// --- Lazy values --------------------------------------------------------

// Whether `user` is a reseller (Orvane::Reseller::isreseller), asked once per
// user. Storing into it does nothing.
class IsResellerTie {
public:
    bool get() const;
    explicit operator bool() const { return get(); }
    IsResellerTie& operator=(bool) { return *this; }
};

// The home directory. Untied it is a plain value. Tied (initcp ties it when
// the real user id is 0), it remembers the effective user id it was stored
// under: read under another effective id (or with no value) it looks the
// home of the current effective id up again (Orvane::PwCache), "" when the
// id has none.
class HomeDirTie {
public:
    const std::string& get() const;
    operator const std::string&() const { return get(); }
    // Stores the value with the current effective user id.
    HomeDirTie& operator=(std::string value);
    void tie(bool on) { tied_ = on; }
    bool is_tied() const { return tied_; }

private:
    mutable std::string value_;
    mutable std::optional<uid_t> owner_;
    bool tied_ = false;
};

// The server settings (Orvane::Config::LoadOvConf::loadovconf_not_copy),
// loaded at the first read and kept from then on as this map's own copy, so
// that stores and deletes change CONF only, never the shared settings.
// Reads throw as loadovconf_not_copy the first time.
class OVCONFTie {
public:
    // The whole map (loading it).
    const json& data();
    // The value of a setting (null when missing).
    const json& get(std::string_view key);
    // Its text (Orvane::Value::to_text), "" when missing.
    std::string text(std::string_view key);
    bool contains(std::string_view key);
    void set(std::string_view key, json value);
    // Removes a setting; true when there was one.
    bool erase(std::string_view key);
    // Empties the map (it stays loaded, so nothing is read again).
    void clear();
    // True once the settings were read (or cleared).
    bool is_loaded() const { return loaded_; }
    // Forgets the map; the next read loads the settings again.
    void untie();

private:
    void load();
    json map_ = json::object();
    bool loaded_ = false;
};

// --- Globals ------------------------------------------------------------

// The running application's name (the same object as Orvane::App::appname).
inline std::string& appname = App::appname;

// The account's entry of the password database. `pass` is never the hash:
// the entry is read without the shadow file.
struct UserData {
    std::string user;
    std::string pass;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;  // gecos
    std::string home;
    std::string shell;
};

extern std::string user;      // the account's name ("" for a root login)
extern std::string authuser;  // who logged in: REMOTE_USER, else the given name, else user
extern std::string httphost;  // HTTP_HOST without its port
extern UserData USERDATA;
extern HomeDirTie homedir;
extern std::string abshomedir;     // homedir with every symbolic link resolved
extern std::string orvanehomedir;  // the home as the panel shows it
extern bool rootlogin;             // user is "", "root" or the panel's own system user
extern IsResellerTie isreseller;
// The account data (Orvane::Config::LoadOvUserFile), amended by initcp; an
// empty map for a root login.
extern json OVDATA;
// The account's main domain, then its other domains.
extern std::vector<std::string> DOMAINS;
extern OVCONFTie CONF;
// The current context of the per-context error map ("" until set), and the
// last error text of each context.
extern std::string context;
extern std::map<std::string, std::string> OVERROR;
// Run-time switches: "debug", "featuredebug", "cache_bust".
extern json OVVAR;
// The time of the feature data loaded for the account.
extern double FEATURE_CACHE_MTIME;
// Per-request maps, emptied by initcp.
extern json NEEDSREMOTEPASS;
extern json OVCACHE;
// The request's cookies, filled by loadcookies.
extern std::map<std::string, std::string> COOKIES;

// --- Fixed values -------------------------------------------------------

// The temporary directory below the home (TMPDIR).
inline constexpr std::string_view TMPDIR_SUBDIR = "tmp";
// The text set_api_error stores for an empty error.
inline constexpr std::string_view DEFAULT_API_ERROR = "An unknown error occurred.";
// The features a root login has.
inline constexpr std::string_view ROOT_LOGIN_FEATURES[] = {"locale", "style"};
// The feature name that is never a custom feature.
inline constexpr std::string_view NON_CUSTOM_FEATURE = "x";
// Features that also need a flag of the global cache: feature, cache, key.
struct GlobalFlagFeature {
    std::string_view feature;
    std::string_view cache;
    std::string_view key;
};
inline constexpr GlobalFlagFeature GLOBAL_FLAG_FEATURES[] = {
    {"spamassassin", "orvane", "has_spam_filter"},
};

// --- Functions ----------------------------------------------------------

// Fills the globals for the account `name` (else REMOTE_USER; under the
// webmail application name the effective user's name): its password entry,
// home directory, account data with domains, features, theme and locale,
// and the environment's USER, HOME and TMPDIR. Throws Exception::Generic
// naming the account when the password database has no entry for it, or
// when a non-reseller's account data cannot be loaded (empty).
void initcp(std::optional<std::string> name = std::nullopt);
// True once initcp has finished for the current account.
bool initcp_has_run();
// Forgets everything initcp set (back to the state before the first call).
void _reset_globals();

// `user`, else the name of the effective user id ("" when it has none).
std::string current_username();

// Whether the account has `feature`: an empty name 1; a custom feature that
// is not available 0, one that is always on 1; a root login 1 only for
// ROOT_LOGIN_FEATURES (any case); else the account data
// (Features::Utils::ovuser_data_has_feature), and for GLOBAL_FLAG_FEATURES
// the global cache's flag too. Never throws (but std::bad_alloc).
int hasfeature(std::string_view feature);

// Stores `error` (DEFAULT_API_ERROR when empty) in OVERROR under `module`:
// a package name ("Orvane::Email::Accounts") gives its second part in lower
// case ("email"), another name is used as it stands. Gives 0.
int set_api_error(std::string_view error, std::string_view module);

// The absolute path with every symbolic link resolved, for a production
// path (resolved under the installation root and given back in production
// form); parts that do not exist are kept as they are.
std::string resolvesymlinks(std::string_view path);

// Fills COOKIES from Orvane::Cookies::get_cookie_hashref.
void loadcookies();

}  // namespace Orvane
