// Orvane::Locale: the locale handles through which every visible text is
// localised, and the choice of their language.
//
//   auto lh = Orvane::Locale::lh();
//   lh->maketext("You have [quant,_1,new message,new messages].", {n});
//
// A handle is a CPAN::Locale::Maketext::Utils handle of the language class
// "Orvane::Locale::<tag>", whose lexicon is the tag's compiled lexicon file
// (the reseller's when the account has one). There is one handle per list of
// tags for the process. The tags come from the caller, else the
// `session_locale` cookie, the account's locale, the server locale; tags
// that are not available are dropped and "en" is the default. Only the
// formatting methods (and a configured custom list) may be called from a
// bracket group.
//
// What the locale choice reads from the packages around it (server
// settings, account data) comes through Inputs, whose defaults read the
// package root's globals (Orvane::OVDATA, Orvane::CONF) once they are set.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/CPAN/Locale/Maketext/Utils.hpp"

namespace Orvane::Locale {

using CPAN::Locale::Maketext::Args;
using CPAN::Locale::Maketext::Phrase;

inline constexpr std::string_view CLASS_NAME = "Orvane::Locale";
// The tag used when no tag is valid.
inline constexpr std::string_view DEFAULT_LOCALE = "en";
// The server's locale when neither ORVANE_SERVER_LOCALE nor the settings give one.
inline constexpr std::string_view SERVER_LOCALE_FILE = "/var/orvane/server_locale";
// Tags that are always valid; the last two mean DEFAULT_LOCALE.
inline constexpr std::string_view ALWAYS_VALID_TAGS[] = {"en", "en_us", "i_default"};
// The signature separator and the signature of an empty tag list.
inline constexpr char SIGNATURE_SEPARATOR = ',';
inline constexpr std::string_view NO_TAGS_SIGNATURE = "no_tags";
// Old-style language names are told apart from tags by this: a tag that is
// neither known nor begins with it is an old-style name.
inline constexpr std::string_view TAG_PREFIX = "i_";
// The applications of the logged-in panel, whose REMOTE_USER has account data.
inline constexpr std::string_view PANEL_APPLICATIONS[] = {"orvane", "webmail", "adminpanel"};

// An account's data as far as the locale choice needs it.
struct AccountData {
    std::string user;
    std::string owner;   // the reseller that owns the account (its lexicon is preferred)
    std::string locale;  // LOCALE
    std::string lang;    // the old-style LANG
};

struct Inputs {
    // The account data loaded for this process (the panel's account), if any.
    // Default: Orvane::OVDATA once Orvane::initcp has run for an account.
    std::function<std::optional<AccountData>()> account_data;
    // The account data of a user. Default: the account's data file
    // (Config::LoadOvUserFile; a LOCALE that the loader only defaulted counts
    // as missing).
    std::function<std::optional<AccountData>(std::string_view user)> load_account_data;
    // The application's name (panel applications load REMOTE_USER's data).
    // Default: Orvane::App::appname.
    std::function<std::string()> appname;
    // A server setting from the settings already loaded, if they are.
    // Default: Orvane::CONF once it has been read, none before (the page
    // makes its locale handle before it loads them).
    std::function<std::optional<std::string>(std::string_view key)> server_setting;
    // A server setting through the settings loader. Default:
    // Config::LoadOvConf::loadovconf_not_copy.
    std::function<std::optional<std::string>(std::string_view key)> load_server_setting;
    // Stores LOCALE in a user's account data. Default: rewrites the LOCALE
    // line of the account's data file under its lock (through a new file
    // renamed into place) and drops the account's cache file. Throws when it
    // cannot.
    std::function<void(std::string_view user, std::string_view tag)> save_account_locale;
};
// The inputs in use (the defaults above until changed); change them before
// the first handle is made.
Inputs& inputs();
Inputs default_inputs();

class Handle : public CPAN::Locale::Maketext::Utils::Handle {
public:
    // maketext of the phrase and arguments.
    std::string makevar(Phrase phrase, const Args& args = {}) { return maketext(phrase, args); }

    // The CDB file of the handle's lexicon, or of the shared lexicon (core,
    // and the classes of DEFAULT_LOCALE), as a path of the installation; ""
    // when none is attached.
    std::string get_cdb_file_path(bool core = false) const;

    // Small facts for the panel's pages.
    bool is_rtl();
    static bool tag_is_default_locale(std::string_view tag);
    // The language's name in this handle's language, or nothing / the tag.
    std::optional<std::string> get_locale_name_or_nothing(std::string_view tag);
    std::string get_locale_name_or_tag(std::string_view tag);

    std::optional<std::string> get_base_class_dir() override;
    std::vector<std::string> list_available_locales() override;

    // For the logged-in panel.
    // The available locales (list_available_locales).
    std::vector<std::string> get_locales();
    // The tag of the current account: its LOCALE (filled from LANG or the
    // server locale when unset) when that is valid, else DEFAULT_LOCALE;
    // without an account, the server locale when valid, else DEFAULT_LOCALE.
    std::string get_user_locale();
    // The name of that tag in this handle's language (the tag when unnamed).
    std::string get_user_locale_name();
    // Saves `tag` as the current account's LOCALE (Inputs::save_account_locale).
    // Throws Exception::InvalidParameter (nothing written) for a tag that is
    // not valid (orvane_is_valid_locale), Exception::Generic when there is no
    // current account, and the writer's exceptions.
    void set_user_locale(std::string_view tag);
    // datetime(epoch, zone, format) in the server's time zone (TZ, else
    // /etc/timezone, else the zone /etc/localtime links to, else UTC).
    std::string local_datetime(double epoch, std::string_view format = {});
    // Each epoch formatted with the one format (datetime, in UTC).
    std::map<std::int64_t, std::string> get_lookup_hash_of_multi_epoch_datetime(const std::vector<std::int64_t>& epochs,
                                                                                 std::string_view format = {});
    struct MenuEntry {
        std::string tag;
        std::string name;  // in this handle's language
        bool operator==(const MenuEntry&) const = default;
    };
    // The available locales, and the locales with a known name that are not
    // installed, sorted by name (then tag).
    std::vector<MenuEntry> get_locale_menu_arrayref();
    std::vector<MenuEntry> get_non_existent_locale_menu_arrayref();
    // Formatting method: the text marked as an error (HTML: a span of class
    // "error"; terminal: bold red; plain: the text). Also reached as
    // [output,orvane_error,text].
    std::string output_orvane_error(const CPAN::Locale::Maketext::Params& p);
    CPAN::Locale::Maketext::Method find_method(std::string_view name) const override;

    // API answers: one map each. api2_numf takes "number" and
    // "max_decimal_places"; api2_get_locale_name takes "locale" (default: the
    // handle's tag). api2 calls the one named ("numf", "get_encoding",
    // "get_html_dir_attr", "get_locale_name", "get_user_locale",
    // "get_user_locale_name") and throws Exception::InvalidParameter for any
    // other name.
    nlohmann::json api2_numf(const nlohmann::json& args);
    nlohmann::json api2_get_encoding();
    nlohmann::json api2_get_html_dir_attr();
    nlohmann::json api2_get_locale_name(const nlohmann::json& args);
    nlohmann::json api2_get_user_locale();
    nlohmann::json api2_get_user_locale_name();
    nlohmann::json api2(std::string_view name, const nlohmann::json& args = nlohmann::json::object());

protected:
    // Utils init, then the logging of unknown phrases and the whitelist.
    void init() override;
    std::shared_ptr<CPAN::Locale::Maketext::Handle> base_handle_for(const std::vector<std::string>& tags) override;
};

// The handle for the tags (see above); the same object for the same tags.
// Throws Exception::Generic when handle creation re-enters itself more than
// once.
std::shared_ptr<Handle> get_handle(const std::vector<std::string>& tags = {});
// The same, but always a new handle that is not kept.
std::shared_ptr<Handle> get_non_singleton_handle(const std::vector<std::string>& tags = {});
// The shared handle: the one set_lh gave, else get_handle() (made once).
std::shared_ptr<Handle> lh();
void set_lh(std::shared_ptr<Handle> handle);

// The tags that get_handle would use for `tags`, after the choice, the
// validity filter and the default (exposed for tests).
std::vector<std::string> choose_tags(const std::vector<std::string>& tags);

// True when the tag is available (a compiled lexicon exists) or always valid.
bool orvane_is_valid_locale(std::string_view tag);
// The compiled lexicon file of a tag (a path of the installation): the
// account's reseller's file when the reseller is a valid node name and the
// file exists, else the tag's. Nothing for a tag outside [a-z0-9_].
std::optional<std::string> orvane_get_lex_path(std::string_view tag);
// The tag that another program's locale name ("pt_BR.UTF-8", "de_DE")
// stands for, from THIRD_PARTY_LOCALES (the charset and modifier ignored,
// letters in any case); nothing for a name not in the table.
std::optional<std::string> orvane_get_3rdparty_lang(std::string_view name);
// The table itself: other program's name -> tag.
const std::map<std::string, std::string>& orvane_get_3rdparty_list();
// The compiled lexicons of the locale database (read once).
std::vector<std::string> list_available_locales();
// Known tags and their writing direction ("right-to-left" / "left-to-right").
std::map<std::string, std::string> known_locales_character_orientation();

// ORVANE_SERVER_LOCALE when it is a tag ([A-Za-z0-9_-]), else the setting
// server_locale of the loaded settings, else the server locale file (read
// once; "" when missing).
std::string get_server_locale();
// orvane_locale, else server_locale, of the loaded settings, else of the
// settings loader; nothing when none is set.
std::optional<std::string> get_locale_for_user_orvane();

// Lexicon attachment of the language class of a tag.
void orvane_attach_lexicon(std::string_view tag);
void orvane_detach_lexicon(std::string_view tag);
void orvane_reinit_lexicon(std::string_view tag);
// The file of the lexicon attached last (a path of the installation).
extern std::string CDB_File_Path;

// Named characters for templates, filled before the first handle.
extern std::map<std::string, std::string> Grapheme;

// Detaches every kept handle's lexicon and forgets the handles.
void _reset_singleton_stash();
// Forgets everything read for the process (for tests): handles, classes,
// available locales, server locale.
void _reset_for_tests();

}  // namespace Orvane::Locale
