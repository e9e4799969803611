/*
 * Sets up the process-wide picture of one account and answers questions from it. initcp chooses
 * the user, looks up the password entry, loads and amends the account data, then settles theme,
 * locale and home; later steps read globals that earlier ones filled, so the order matters.
 * hasfeature and current_username work on those globals afterwards. The reseller and home ties
 * keep an answer together with the user or user ID it belongs to, and CONF copies the shared
 * configuration at its first use.
 */
#include "Orvane/Orvane.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <span>

#include "Orvane/Config/Constants.hpp"
#include "Orvane/Config/LoadOvConf.hpp"
#include "Orvane/Config/LoadOvUserFile/CurrentUser.hpp"
#include "Orvane/Cookies.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Features/Custom.hpp"
#include "Orvane/Features/Orvane.hpp"
#include "Orvane/Features/Utils.hpp"
#include "Orvane/GlobalCache.hpp"
#include "Orvane/Hostname.hpp"
#include "Orvane/Locale.hpp"
#include "Orvane/Locale/Utils/User.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/Reseller.hpp"
#include "Orvane/StringFunc/Case.hpp"
#include "Orvane/Team/Constants.hpp"
#include "Orvane/Themes/Get.hpp"
#include "Orvane/Value.hpp"

namespace Orvane {

std::string user;
std::string authuser;
std::string httphost;
UserData USERDATA;
HomeDirTie homedir;
std::string abshomedir;
std::string orvanehomedir;
bool rootlogin = false;
IsResellerTie isreseller;
json OVDATA = json::object();
std::vector<std::string> DOMAINS;
OVCONFTie CONF;
std::string context;
std::map<std::string, std::string> OVERROR;
json OVVAR = json::object();
double FEATURE_CACHE_MTIME = 0;
json NEEDSREMOTEPASS = json::object();
json OVCACHE = json::object();
std::map<std::string, std::string> COOKIES;

namespace {

// A BWLIMIT that means no limit.
constexpr std::string_view UNLIMITED = "unlimited";

struct State {
    bool initcp_done = false;
    // The reseller answer and the user it belongs to.
    std::optional<std::pair<std::string, bool>> reseller;
};

State& state() {
    static State s;
    return s;
}

// An unset variable and an empty one look the same to the callers.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

void set_env(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

bool among(std::span<const std::string_view> list, std::string_view name) {
    for (std::string_view item : list)
        if (item == name) return true;
    return false;
}

// The values are passed by position, so their order must follow the one UserData expects.
UserData userdata_of(const PwCache::Entry& e) {
    return {e.name, e.passwd, e.uid, e.gid, e.gecos, e.dir, e.shell};
}

// Step 3: the password entry behind `user`.
UserData lookup_userdata() {
    const uid_t euid = ::geteuid();
    if (user.empty() || user.find('@') != std::string::npos) {
        auto entry = PwCache::getpwuid_noshadow(euid);
        if (!entry)
            throw Exception::Generic("The system could not find a password entry for the user ID “[_1]”.",
                                     {static_cast<std::int64_t>(euid)});
        return userdata_of(*entry);
    }
    auto entry = PwCache::getpwnam_noshadow(user);
    if (!entry) throw Exception::Generic("The system could not find a password entry for the user “[_1]”.", {user});
    UserData data = userdata_of(*entry);
    // A process of another (unprivileged) account works in its own home; the
    // superuser acting for an account uses the account's.
    if (data.uid != euid && euid != 0)
        if (auto own = PwCache::gethomedir(euid)) data.home = *own;
    return data;
}

// Letters, digits and "_-. " are kept in a feature list's name.
bool is_featurelist_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ' ';
}

// Step 8.
void amend_account_data() {
    // The value() calls below and in the later steps throw on anything but a JSON object.
    if (!OVDATA.is_object()) OVDATA = json::object();
    const std::string bw = Value::to_text(OVDATA.value("BWLIMIT", json()));
    // Both spellings of no limit end up as "0", so readers have one form to test for.
    if (bw.empty() || StringFunc::Case::ToLower(bw) == UNLIMITED) OVDATA["BWLIMIT"] = "0";

    // The limit is process-wide, so it goes back to the default first; otherwise an account
    // without a setting would inherit that of the account before it.
    Team::Constants::MAX_TEAM_USERS = Team::Constants::DEFAULT_MAX_TEAM_USERS;
    if (OVDATA.contains("MAX_TEAM_USERS")) {
        const std::string max = Value::to_text(OVDATA["MAX_TEAM_USERS"]);
        // At most nine digits are accepted, so the largest value, 999999999, fits a 32-bit int and
        // std::stoi cannot overflow. Signs, blanks and longer numbers leave the default in place.
        if (!max.empty() && max.size() < 10 &&
            std::all_of(max.begin(), max.end(), [](char c) { return c >= '0' && c <= '9'; }))
            Team::Constants::MAX_TEAM_USERS = std::stoi(max);
    }

    std::vector<std::string> others;
    if (OVDATA.contains("DOMAINS") && OVDATA["DOMAINS"].is_array())
        for (const auto& d : OVDATA["DOMAINS"])
            if (d.is_string()) others.push_back(d.get<std::string>());
    if (user == Config::Constants::ORVANE_SYSTEM_USER) {
        if (auto host = Hostname::gethostname()) {
            OVDATA["DOMAIN"] = *host;
            others.erase(std::remove(others.begin(), others.end(), *host), others.end());
        }
    }
    // The main domain goes first and is not repeated: DOMAIN "a.com" with DOMAINS "b.com", "a.com"
    // gives "a.com", "b.com". Repeats among the other names are kept.
    const std::string domain = Value::to_text(OVDATA.value("DOMAIN", json()));
    OVDATA["DNS"] = domain;
    DOMAINS.clear();
    if (!domain.empty()) DOMAINS.push_back(domain);
    for (auto& d : others)
        if (d != domain) DOMAINS.push_back(std::move(d));

    if (OVDATA.contains("FEATURELIST")) {
        const std::string list = Value::to_text(OVDATA["FEATURELIST"]);
        std::string clean;
        for (char c : list)
            if (is_featurelist_char(c)) clean += c;
        // The name "gold/../x" becomes "gold..x", since dots are kept and slashes dropped. The
        // cleaned name goes back into the account data because add_features reads it from there.
        if (clean != list) {
            Debug::log_warn("The feature list name of the account “" + user + "” holds invalid characters; using “" +
                            clean + "”.");
            OVDATA["FEATURELIST"] = clean;
        }
    }
}

// Step 9.
void add_features() {
    // A name that cleaning has left empty is loaded as "default", just like a missing one.
    const std::string list = Value::to_text(OVDATA.value("FEATURELIST", json("default")));
    json features = json::object();
    // A failure here is logged and not passed on: initcp continues with the account data as it is
    // and without the list's features.
    try {
        FEATURE_CACHE_MTIME = Features::Orvane::augment_hashref_with_features(list.empty() ? "default" : list, features);
    } catch (const std::exception& e) {
        Debug::log_warn("The features of the account “" + user + "” could not be loaded: " +
                        Exception::get_string_no_id(e));
        return;
    }
    // A key the account data already holds wins over the feature list.
    for (auto& [key, value] : features.items())
        if (!OVDATA.contains(key)) OVDATA[key] = value;
}

// Step 10.
void check_theme() {
    // Also runs for root logins, whose account data starts empty, so "RS" is filled with a default
    // unless the theme found there is usable.
    const std::string theme = Value::to_text(OVDATA.value("RS", json()));
    if (Themes::Get::is_usable_theme(theme)) return;
    OVDATA["RS"] = App::is_webmail() ? Themes::Get::webmail_default_theme() : Themes::Get::orvane_default_theme();
}

// Step 12.
void fill_locale() {
    const bool missing = Value::is_true(OVDATA.value("__LOCALE_MISSING", json())) ||
                         Value::to_text(OVDATA.value("LOCALE", json())).empty();
    if (missing) {
        Locale::Utils::User::LocaleKeys keys{"", Value::to_text(OVDATA.value("LANG", json())), false};
        Locale::Utils::User::init_ovdata_keys(keys, Locale::get_server_locale());
        OVDATA["LOCALE"] = keys.locale;
    }
    // Comes last so that a team user's own locale replaces the account's, whether that was stored
    // or just filled in.
    if (const std::string team_user = env("TEAM_USER"); !team_user.empty())
        if (auto locale = Locale::Utils::User::get_team_user_locale(user, team_user)) OVDATA["LOCALE"] = *locale;
}

}  // namespace

// --- Lazy values --------------------------------------------------------

bool IsResellerTie::get() const {
    // The answer is kept with the user it was asked for, so assigning another name to `user`
    // brings a new lookup without any explicit reset.
    auto& cached = state().reseller;
    if (!cached || cached->first != user) cached = std::make_pair(user, Reseller::isreseller(user) != 0);
    return cached->second;
}

// When tied, the home is looked up again if it is empty or belongs to another effective user ID: a
// process that switches from ID 0 to 1001 gets the home of 1001 at its next read. When untied, the
// assigned value is returned whatever the ID.
const std::string& HomeDirTie::get() const {
    if (!tied_) return value_;
    const uid_t euid = ::geteuid();
    if (value_.empty() || !owner_ || *owner_ != euid) {
        value_ = PwCache::gethomedir(euid).value_or("");
        owner_ = euid;
    }
    return value_;
}

HomeDirTie& HomeDirTie::operator=(std::string value) {
    value_ = std::move(value);
    // Recording the owner lets get() accept the assigned value while this user ID stays in effect.
    owner_ = ::geteuid();
    return *this;
}

void OVCONFTie::load() {
    if (loaded_) return;
    const json& shared = Config::LoadOvConf::loadovconf_not_copy();
    // This is a copy, so set, erase and clear change only this object's map and leave the shared
    // configuration alone. A shared value that is not an object counts as empty.
    map_ = shared.is_object() ? shared : json::object();
    loaded_ = true;
}

const json& OVCONFTie::data() {
    load();
    return map_;
}

// A missing key gives a reference to a static null. A reference to a found value points into the
// map, so it must not be kept across erase, clear or untie.
const json& OVCONFTie::get(std::string_view key) {
    static const json null;
    load();
    auto it = map_.find(std::string(key));
    return it == map_.end() ? null : *it;
}

std::string OVCONFTie::text(std::string_view key) { return Value::to_text(get(key)); }

bool OVCONFTie::contains(std::string_view key) {
    load();
    return map_.contains(std::string(key));
}

void OVCONFTie::set(std::string_view key, json value) {
    load();
    map_[std::string(key)] = std::move(value);
}

bool OVCONFTie::erase(std::string_view key) {
    load();
    return map_.erase(std::string(key)) > 0;
}

// Marks the map as loaded, so it stays empty; untie() instead lets the next read load the
// configuration again.
void OVCONFTie::clear() {
    map_ = json::object();
    loaded_ = true;
}

void OVCONFTie::untie() {
    map_ = json::object();
    loaded_ = false;
}

// --- initcp -------------------------------------------------------------

void initcp(std::optional<std::string> name) {
    State& s = state();
    // Set to true only at the end. When a step throws, initcp_has_run() stays false, though the
    // globals changed up to then keep their new values.
    s.initcp_done = false;

    // 1-2: who.
    NEEDSREMOTEPASS = json::object();
    OVCACHE = json::object();
    user.clear();
    if (App::appname.empty()) App::set_appname(App::ORVANE_NAMES[1]);
    const std::string remote_user = env("REMOTE_USER");
    if (name && !name->empty())
        user = *name;
    else if (App::is_webmail())
        user = PwCache::getusername().value_or("");
    else
        user = remote_user;
    // REMOTE_USER goes before the argument: initcp("bob") under REMOTE_USER "root" gives user
    // "bob" and authuser "root".
    authuser = !remote_user.empty() ? remote_user : (name && !name->empty() ? *name : user);
    httphost = env("HTTP_HOST");
    // Only a port is cut off: "example.com:8080" becomes "example.com" and "[::1]:8080" becomes
    // "[::1]". A bare "[::1]" is kept, because a bracket follows its last colon.
    if (auto colon = httphost.rfind(':');
        colon != std::string::npos && httphost.find(']', colon) == std::string::npos)
        httphost.erase(colon);

    // 3-5: the password entry and the home directory.
    USERDATA = lookup_userdata();
    // The entry may be the process's own, so the name field is set to the user that was chosen,
    // even when that is empty.
    USERDATA.user = user;
    set_env("USER", user);
    // The same user may have gained or lost reseller status since the last run, which the name
    // stored with the answer cannot show.
    s.reseller.reset();
    rootlogin = user.empty() || user == "root" || user == Config::Constants::ORVANE_SYSTEM_USER;
    // An earlier run may have left the value tied. Untied, it gives this account's home during the
    // steps below.
    homedir.tie(false);
    homedir = USERDATA.home;
    abshomedir = USERDATA.home.empty() ? std::string() : resolvesymlinks(USERDATA.home);
    orvanehomedir = USERDATA.home;
    set_env("HOME", USERDATA.home);
    set_env("TMPDIR", USERDATA.home + "/" + std::string(TMPDIR_SUBDIR));

    // 6: CONF stays lazy (a map already loaded is kept).

    // 7: the account data.
    if (rootlogin) {
        OVDATA = json::object();
    } else {
        const auto& data = Config::LoadOvUserFile::CurrentUser::load(user);
        // Empty account data is accepted for a reseller only. The question relies on `user` being
        // set and the old answer being dropped above.
        if (data.empty() && !isreseller.get())
            throw Exception::Generic("The system could not load the account data of “[_1]”.", {user});
        OVDATA = data.empty() ? json::object() : data.data();
    }

    // 8-10: amended data, features, theme.
    DOMAINS.clear();
    FEATURE_CACHE_MTIME = 0;
    if (!rootlogin) {
        // Must run before add_features, which loads the list under the cleaned name.
        amend_account_data();
        add_features();
    }
    check_theme();

    // 11: run-time switches.
    OVVAR["debug"] = Value::is_true(OVDATA.value("DEBUG", json())) ? 1 : 0;
    OVVAR["featuredebug"] = Value::is_true(OVDATA.value("FEATUREDEBUG", json())) ? 1 : 0;

    // 12-13: locale, session theme, lazy home.
    if (!rootlogin) fill_locale();
    // The variable is refreshed only where a session already has one. check_theme has run by now,
    // so "RS" holds the theme in use.
    if (std::getenv("OVSESSIONTHEME") && isreseller.get()) set_env("OVSESSIONTHEME", OVDATA.value("RS", ""));
    // A process whose real user ID is 0 can change its effective ID later, so its home follows
    // that ID from here on.
    if (::getuid() == 0) homedir.tie(true);

    s.initcp_done = true;
}

bool initcp_has_run() { return state().initcp_done; }

void _reset_globals() {
    // Also drops the reseller answer, which would otherwise outlive the user it was asked for.
    state() = State{};
    user.clear();
    authuser.clear();
    httphost.clear();
    USERDATA = {};
    homedir.tie(false);
    homedir = std::string();
    abshomedir.clear();
    orvanehomedir.clear();
    rootlogin = false;
    OVDATA = json::object();
    DOMAINS.clear();
    CONF.untie();
    OVVAR = json::object();
    FEATURE_CACHE_MTIME = 0;
    NEEDSREMOTEPASS = json::object();
    OVCACHE = json::object();
    COOKIES.clear();
    Team::Constants::MAX_TEAM_USERS = Team::Constants::DEFAULT_MAX_TEAM_USERS;
}

// Usable before initcp as well, when `user` is still empty and the process's own account answers.
std::string current_username() {
    if (!user.empty()) return user;
    return PwCache::getusername().value_or("");
}

// --- hasfeature ---------------------------------------------------------

int hasfeature(std::string_view feature) {
    // An empty name means that no feature is required, so the answer is yes.
    if (feature.empty()) return 1;
    if (feature != NON_CUSTOM_FEATURE) {
        // The custom-feature file is read once per installation root.
        static std::optional<std::pair<std::string, Features::Custom>> cached;
        if (!cached || cached->first != Paths::root()) cached.emplace(Paths::root(), Features::Custom());
        const Features::Custom& custom = cached->second;
        // The custom file is consulted before the root test, so it can switch a feature off or on
        // for root logins too, whatever the account data says.
        if (custom.custom_file_exists()) {
            if (!custom.is_available(feature)) return 0;
            if (custom.is_always_on(feature)) return 1;
        }
    }
    // The name is lowered before the comparison, so the entries of ROOT_LOGIN_FEATURES must be in
    // lower case to match.
    if (rootlogin) return among(ROOT_LOGIN_FEATURES, StringFunc::Case::ToLower(feature)) ? 1 : 0;
    try {
        if (!Features::Utils::ovuser_data_has_feature(OVDATA, feature)) return 0;
    } catch (const Exception::Error&) {
        return 0;
    }
    // A feature listed here needs both the account's permission, checked above, and its
    // server-wide flag. The names are compared exactly, without lowering.
    for (const auto& flag : GLOBAL_FLAG_FEATURES)
        if (flag.feature == feature) return GlobalCache::data(flag.cache, flag.key) ? 1 : 0;
    return 1;
}

// --- Small helpers ------------------------------------------------------

int set_api_error(std::string_view error, std::string_view module) {
    std::string key(module);
    // The key is the second part of the module name in lower case: "Orvane::Email::Add" gives
    // "email". A name without "::" is used unchanged, capitals included.
    if (auto first = module.find("::"); first != std::string_view::npos) {
        std::string_view rest = module.substr(first + 2);
        key = StringFunc::Case::ToLower(rest.substr(0, rest.find("::")));
    }
    OVERROR[key] = error.empty() ? std::string(DEFAULT_API_ERROR) : std::string(error);
    // The constant 0 lets a caller record the error and report failure in one return statement.
    return 0;
}

std::string resolvesymlinks(std::string_view path) {
    std::error_code ec;
    // weakly_canonical resolves the part of the path that exists and normalises the rest, so a
    // path not yet created works too. The lookup happens under the installation root, which
    // unresolve takes off again; on an error the path comes back unchanged.
    std::filesystem::path resolved = std::filesystem::weakly_canonical(Paths::resolve(path), ec);
    if (ec) return std::string(path);
    return Paths::unresolve(resolved.string());
}

void loadcookies() { COOKIES = Cookies::get_cookie_hashref(); }

}  // namespace Orvane
