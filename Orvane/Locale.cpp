#include "Orvane/Locale.hpp"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <tuple>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "Orvane/App.hpp"
#include "Orvane/Config/LoadOvConf.hpp"
#include "Orvane/Config/LoadOvUserFile.hpp"
#include "Orvane/Cookies.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Write.hpp"
#include "Orvane/LoadFile.hpp"
#include "Orvane/Orvane.hpp"
#include "Orvane/Locale/Utils.hpp"
#include "Orvane/Locale/Utils/Legacy.hpp"
#include "Orvane/Locale/Utils/Paths.hpp"
#include "Orvane/Locale/Utils/User.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/SafeFile.hpp"
#include "Orvane/SafeFile/Replace.hpp"
#include "Orvane/Validate/FilesystemNodeName.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Locale {

namespace MT = CPAN::Locale::Maketext;
namespace X = Orvane::Exception;

std::string CDB_File_Path;
std::map<std::string, std::string> Grapheme;

namespace {

constexpr std::string_view SESSION_LOCALE_COOKIE = "session_locale";
constexpr std::string_view SERVER_LOCALE_ENV = "ORVANE_SERVER_LOCALE";

struct State {
    bool preinit_done = false;
    int depth = 0;  // handle creations in progress
    std::map<std::string, std::shared_ptr<Handle>, std::less<>> stash;
    std::shared_ptr<Handle> shared;
    std::optional<std::vector<std::string>> available;
    std::optional<std::string> server_locale_file;
    std::optional<std::vector<std::string>> custom_whitelist;
    std::optional<AccountData> account;  // the account of the last choice
    std::map<std::string, Utils::PackageLexicon, std::less<>> packages;  // by class name
};

State& state() {
    static State s;
    return s;
}

std::string class_of(std::string_view tag) { return std::string(CLASS_NAME) + "::" + std::string(tag); }

bool is_always_valid(std::string_view tag) {
    return std::find(std::begin(ALWAYS_VALID_TAGS), std::end(ALWAYS_VALID_TAGS), tag) != std::end(ALWAYS_VALID_TAGS);
}

// The tags that mean DEFAULT_LOCALE.
bool means_default(std::string_view tag) { return tag == ALWAYS_VALID_TAGS[1] || tag == ALWAYS_VALID_TAGS[2]; }

// Raises the depth of handle creation for a scope; re-entry warns once and
// throws beyond that.
class CreationGuard {
public:
    CreationGuard() : localize_saved_(X::LOCALIZE_STRINGS) {
        auto& s = state();
        if (s.depth > 1)
            throw X::Error::raw<X::Generic>("A locale handle was requested while one is being made.\n" +
                                            X::current_stack_trace(1));
        if (s.depth == 1) {
            Orvane::Debug::log_warn("A locale handle was requested while one is being made.");
            if (X::IN_EXCEPTION_CREATION) {
                X::LOCALIZE_STRINGS = 0;
                restore_localize_ = true;
            }
        }
        ++s.depth;
    }
    ~CreationGuard() {
        --state().depth;
        if (restore_localize_) X::LOCALIZE_STRINGS = localize_saved_;
    }
    CreationGuard(const CreationGuard&) = delete;
    CreationGuard& operator=(const CreationGuard&) = delete;

private:
    int localize_saved_;
    bool restore_localize_ = false;
};

std::optional<std::string> reseller() {
    const auto& a = state().account;
    if (!a || a->owner.empty()) return std::nullopt;
    return a->owner;
}

void attach(std::string_view class_name, Utils::PackageLexicon& pkg) {
    const auto owner = reseller();
    Utils::init_package(pkg, owner ? std::optional<std::string_view>(*owner) : std::nullopt);
    if (pkg.cdb_file_path && (class_name == class_of(DEFAULT_LOCALE))) CDB_File_Path = *pkg.cdb_file_path;
}

// The class loader of "Orvane::Locale::<tag>".
bool load_language_class(std::string_view class_name) {
    const std::string_view tag = class_name.substr(CLASS_NAME.size() + 2);
    if (!MT::is_safe_tag(tag)) return false;
    if (means_default(tag)) {
        const std::string en = class_of(DEFAULT_LOCALE);
        if (!MT::_try_use(en)) return false;
        const MT::LanguageClass* cls = MT::find_class(en);
        MT::define_class({std::string(class_name), cls->isa, cls->lexicon, cls->encoding, cls->factory});
        return true;
    }
    if (!orvane_is_valid_locale(tag)) return false;
    auto& pkg = state().packages[std::string(class_name)];
    pkg.tag = std::string(tag);
    attach(class_name, pkg);
    MT::define_class({std::string(class_name), {std::string(CLASS_NAME)}, pkg.lexicon, pkg.encoding, nullptr});
    return true;
}

struct LocaleHandle final : Handle {
    LocaleHandle() = default;
};

void preinit() {
    auto& s = state();
    if (s.preinit_done) return;
    s.preinit_done = true;
    MT::Utils::ensure_defined();
    MT::define_class({std::string(CLASS_NAME),
                      {std::string(MT::Utils::CLASS_NAME)},
                      nullptr,
                      {},
                      [] { return std::shared_ptr<MT::Handle>(std::make_shared<LocaleHandle>()); }});
    MT::set_class_loader(std::string(CLASS_NAME), load_language_class);
    MT::Utils::Handle::set_base_class_dir(std::string(CLASS_NAME), Utils::Paths::get_locale_database_root());
    Grapheme = MT::Utils::Handle::get_grapheme_helper_hashref();
    X::set_localizer([](std::string_view phrase, const X::Args& args, bool english) -> std::string {
        if (state().depth > 0) throw X::Error::raw<X::Generic>("The locale handle is being made.");
        auto h = lh();
        return english ? h->makethis_base(Phrase::trusted(phrase), args) : h->makevar(Phrase::trusted(phrase), args);
    });
}

// The account data for the choice: the loaded account, else, for the panel's
// applications, the data of REMOTE_USER.
std::optional<AccountData> current_account() {
    const auto& in = inputs();
    std::optional<AccountData> account;
    if (in.account_data) account = in.account_data();
    if (!account && in.appname && in.load_account_data) {
        const std::string app = in.appname();
        const bool panel = std::find(std::begin(PANEL_APPLICATIONS), std::end(PANEL_APPLICATIONS), app) !=
                           std::end(PANEL_APPLICATIONS);
        const char* user = std::getenv("REMOTE_USER");
        if (panel && user && *user && std::string_view(user) != "root") account = in.load_account_data(user);
    }
    if (account && account->locale.empty()) {
        Utils::User::LocaleKeys keys{account->locale, account->lang, false};
        Utils::User::init_ovdata_keys(keys, get_server_locale());
        account->locale = keys.locale;
    }
    return account;
}

bool is_known_tag(const std::string& tag) {
    return is_always_valid(tag) || tag.starts_with(TAG_PREFIX) || CPAN::Locales::create(tag) != nullptr;
}

std::vector<std::string> map_old_style(std::vector<std::string> tags) {
    for (auto& t : tags) t = MT::normalise_tag(t);
    const bool any_old = std::any_of(tags.begin(), tags.end(), [](const std::string& t) {
        return !MT::is_safe_tag(t) ? false : !is_known_tag(t);
    });
    return any_old ? Utils::Legacy::map_any_old_style_to_new_style(tags) : tags;
}

std::string signature(const std::vector<std::string>& tags) {
    if (tags.empty()) return std::string(NO_TAGS_SIGNATURE);
    std::string sig;
    for (const auto& t : tags) {
        if (!sig.empty()) sig += SIGNATURE_SEPARATOR;
        sig += t;
    }
    return sig;
}

std::shared_ptr<Handle> make_handle(const std::vector<std::string>& tags) {
    auto h = std::dynamic_pointer_cast<Handle>(MT::Handle::get_handle(CLASS_NAME, tags));
    if (!h) h = std::dynamic_pointer_cast<Handle>(MT::Handle::create(class_of(DEFAULT_LOCALE)));
    return h;
}

const std::vector<std::string>& custom_whitelist() {
    auto& s = state();
    if (!s.custom_whitelist) {
        s.custom_whitelist.emplace();
        if (auto lines = LoadFile::loadfileasarrayref(Orvane::Paths::resolve(Utils::Paths::get_custom_whitelist_path())))
            for (auto line : *lines) {
                while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
                const bool word = !line.empty() && line[0] != MT::RESERVED_CHAR &&
                                  std::all_of(line.begin(), line.end(), [](char c) {
                                      return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
                                  });
                if (word) s.custom_whitelist->push_back(line);
            }
    }
    return *s.custom_whitelist;
}

}  // namespace

namespace {

// The LOCALE line of an account data text set to `tag` (added when missing).
std::string with_locale_line(std::string_view text, std::string_view tag) {
    std::string out;
    bool done = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
        std::string_view line = text.substr(start, end - start);
        if (line.starts_with("LOCALE=")) {
            if (!done) out += "LOCALE=" + std::string(tag) + "\n";
            done = true;
        } else {
            out += line;
        }
        start = end;
    }
    if (!out.empty() && out.back() != '\n') out += '\n';
    if (!done) out += "LOCALE=" + std::string(tag) + "\n";
    return out;
}

void save_locale_in_account_file(std::string_view user, std::string_view tag) {
    auto locked = Orvane::Config::LoadOvUserFile::_load_locked(user);
    if (!locked)
        throw X::Error::raw<X::Generic>("The account data of “" + std::string(user) + "” cannot be opened for writing.");
    std::string text;
    char buf[65536];
    ::lseek(locked->fh.get(), 0, SEEK_SET);
    for (ssize_t n; (n = ::read(locked->fh.get(), buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw X::IO::FileReadError({{"path", locked->lock.get_path_to_file_being_locked()}, {"error", errno}});
        text.append(buf, static_cast<std::size_t>(n));
    }
    const std::string updated = with_locale_line(text, tag);
    Orvane::FileUtils::Fd fresh = Orvane::SafeFile::Replace::locked_atomic_replace_contents(
        locked->fh.get(), locked->lock, [&](int fd, const std::string& path, mode_t) {
            Orvane::FileUtils::Write::write_all(fd, updated, path);
            return true;
        });
    locked->fh.close();
    Orvane::SafeFile::safeclose(fresh, &locked->lock);
    Orvane::Config::LoadOvUserFile::clear_cache(user);
}

// The server's time zone name.
std::string server_zone() {
    if (const char* tz = std::getenv("TZ"); tz && *tz) return std::string(*tz == ':' ? tz + 1 : tz);
    if (auto text = LoadFile::loadfile(Orvane::Paths::resolve("/etc/timezone"))) {
        const auto end = text->find_first_of(" \t\r\n");
        if (end != 0 && !text->empty()) return text->substr(0, end);
    }
    char link[4096];
    const ssize_t n = ::readlink(Orvane::Paths::resolve("/etc/localtime").c_str(), link, sizeof link - 1);
    if (n > 0) {
        const std::string_view target(link, static_cast<std::size_t>(n));
        const auto at = target.find("zoneinfo/");
        if (at != std::string_view::npos) return std::string(target.substr(at + 9));
    }
    return "UTC";
}

std::string orvane_error_method(MT::Handle& h, const MT::Params& p) {
    return dynamic_cast<Handle&>(h).output_orvane_error(p);
}

constexpr std::string_view ANSI_ERROR = "\x1b[1;31m";
constexpr std::string_view ANSI_RESET = "\x1b[0m";

}  // namespace

const std::map<std::string, std::string>& orvane_get_3rdparty_list() {
    static const std::map<std::string, std::string> table = {
        {"ar_SA", "ar"}, {"cs_CZ", "cs"}, {"da_DK", "da"}, {"de_DE", "de"}, {"el_GR", "el"},
        {"en_GB", "en_gb"}, {"en_US", "en"}, {"es_ES", "es"}, {"es_MX", "es_419"}, {"fi_FI", "fi"},
        {"fr_CA", "fr_ca"}, {"fr_FR", "fr"}, {"he_IL", "he"}, {"hu_HU", "hu"}, {"id_ID", "id"},
        {"it_IT", "it"}, {"ja_JP", "ja"}, {"ko_KR", "ko"}, {"nb_NO", "nb"}, {"nl_NL", "nl"},
        {"pl_PL", "pl"}, {"pt_BR", "pt_br"}, {"pt_PT", "pt"}, {"ro_RO", "ro"}, {"ru_RU", "ru"},
        {"sv_SE", "sv"}, {"th_TH", "th"}, {"tr_TR", "tr"}, {"uk_UA", "uk"}, {"vi_VN", "vi"},
        {"zh_CN", "zh"}, {"zh_TW", "zh_tw"},
    };
    return table;
}

std::optional<std::string> orvane_get_3rdparty_lang(std::string_view name) {
    name = name.substr(0, name.find_first_of(".@"));
    const auto folded = [](std::string_view s) {
        std::string out(s);
        for (auto& c : out) c = c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    const std::string want = folded(name);
    for (const auto& [other, tag] : orvane_get_3rdparty_list())
        if (folded(other) == want) return tag;
    return std::nullopt;
}

std::optional<std::string> orvane_get_lex_path(std::string_view tag) {
    const std::string t = MT::normalise_tag(tag);
    if (!MT::is_safe_tag(t)) return std::nullopt;
    const std::string dir = Utils::Paths::get_locale_database_root() + "/";
    if (auto owner = reseller(); owner && Orvane::Validate::FilesystemNodeName::is_valid(*owner)) {
        const std::string path = dir + Utils::reseller_lexicon_file_name(*owner, t);
        if (::access(Orvane::Paths::resolve(path).c_str(), F_OK) == 0) return path;
    }
    return dir + Utils::lexicon_file_name(t);
}

Inputs default_inputs() {
    Inputs in;
    in.save_account_locale = save_locale_in_account_file;
    in.appname = [] { return Orvane::App::appname; };
    in.account_data = []() -> std::optional<AccountData> {
        if (!::Orvane::initcp_has_run() || ::Orvane::user.empty()) return std::nullopt;
        const auto& data = ::Orvane::OVDATA;
        auto text = [&](const char* key) { return Orvane::Value::to_text(data.value(key, nlohmann::json())); };
        return AccountData{::Orvane::user, text("OWNER"), text("LOCALE"), text("LANG")};
    };
    in.server_setting = [](std::string_view key) -> std::optional<std::string> {
        if (!::Orvane::CONF.is_loaded()) return std::nullopt;
        const auto& v = ::Orvane::CONF.get(key);
        if (v.is_null()) return std::nullopt;
        return Orvane::Value::to_text(v);
    };
    in.load_account_data = [](std::string_view user) -> std::optional<AccountData> {
        try {
            auto data = Orvane::Config::LoadOvUserFile::load_if_exists(user);
            if (!data || data->empty()) return std::nullopt;
            const bool missing = Orvane::Value::is_true(data->get("__LOCALE_MISSING"));
            return AccountData{std::string(user), data->text("OWNER"), missing ? std::string() : data->text("LOCALE"),
                               data->text("LANG")};
        } catch (const std::exception& e) {
            Orvane::Debug::log_warn("The account data for the locale cannot be read: " + X::get_string_no_id(e));
            return std::nullopt;
        }
    };
    in.load_server_setting = [](std::string_view key) -> std::optional<std::string> {
        try {
            const auto& settings = Orvane::Config::LoadOvConf::loadovconf_not_copy();
            if (!settings.is_object()) return std::nullopt;
            auto it = settings.find(std::string(key));
            if (it == settings.end() || it->is_null()) return std::nullopt;
            return Orvane::Value::to_text(*it);
        } catch (const std::exception& e) {
            Orvane::Debug::log_warn("The server settings cannot be read for the locale: " + X::get_string_no_id(e));
            return std::nullopt;
        }
    };
    return in;
}

Inputs& inputs() {
    static Inputs in = default_inputs();
    return in;
}

// ---------------------------------------------------------------------------
// Handles

std::vector<std::string> choose_tags(const std::vector<std::string>& given) {
    preinit();
    auto& s = state();
    s.account = current_account();
    std::vector<std::string> tags;
    if (!given.empty()) {
        tags = map_old_style(given);
    } else {
        const auto& cookies = Orvane::Cookies::get_cookie_hashref();
        auto cookie = cookies.find(std::string(SESSION_LOCALE_COOKIE));
        if (cookie != cookies.end() && !cookie->second.empty()) tags = map_old_style({cookie->second});
        else if (s.account && !s.account->locale.empty()) tags = {s.account->locale};
        else if (s.account && !s.account->lang.empty()) tags = map_old_style({s.account->lang});
        else if (auto server = get_server_locale(); !server.empty()) tags = {server};
    }
    std::vector<std::string> out;
    for (auto t : tags) {
        t = MT::normalise_tag(t);
        if (!MT::is_safe_tag(t) || !orvane_is_valid_locale(t)) continue;
        if (means_default(t)) t = std::string(DEFAULT_LOCALE);
        if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(std::move(t));
    }
    if (out.empty()) out.emplace_back(DEFAULT_LOCALE);
    return out;
}

std::shared_ptr<Handle> get_handle(const std::vector<std::string>& tags) {
    CreationGuard guard;
    const auto chosen = choose_tags(tags);
    auto& stash = state().stash;
    const std::string sig = signature(chosen);
    if (auto it = stash.find(sig); it != stash.end()) {
        it->second->count_reuse();
        return it->second;
    }
    auto h = make_handle(chosen);
    stash.emplace(sig, h);
    return h;
}

std::shared_ptr<Handle> get_non_singleton_handle(const std::vector<std::string>& tags) {
    CreationGuard guard;
    return make_handle(choose_tags(tags));
}

std::shared_ptr<Handle> lh() {
    auto& s = state();
    if (!s.shared) s.shared = get_handle();
    return s.shared;
}

void set_lh(std::shared_ptr<Handle> handle) {
    preinit();
    state().shared = std::move(handle);
}

void Handle::init() {
    MT::Utils::Handle::init();
    if (auto it = state().packages.find(class_name()); it != state().packages.end()) attach(class_name(), it->second);
    log_phantom_key = [](MT::Handle& h, std::string_view phrase, const Args&) {
        if (Orvane::Debug::level > 0)
            Orvane::Debug::log_debug("The phrase “" + std::string(phrase) + "” is in no lexicon of “" + h.class_name() +
                                     "”.");
    };
    std::vector<std::string> allowed = MT::Utils::formatting_method_names();
    allowed.emplace_back("output_orvane_error");
    const auto& custom = custom_whitelist();
    allowed.insert(allowed.end(), custom.begin(), custom.end());
    whitelist(allowed);
}

std::shared_ptr<MT::Handle> Handle::base_handle_for(const std::vector<std::string>& tags) {
    return Orvane::Locale::get_handle(tags);
}

std::string Handle::get_cdb_file_path(bool core) const {
    if (core) return CDB_File_Path;
    const auto& packages = state().packages;
    std::string name = class_name();
    const std::string tag = name.substr(name.rfind("::") + 2);
    if (means_default(tag)) name = class_of(DEFAULT_LOCALE);
    auto it = packages.find(name);
    return it != packages.end() && it->second.cdb_file_path ? *it->second.cdb_file_path : std::string();
}

bool Handle::is_rtl() { return get_html_dir_attr().has_value(); }

bool Handle::tag_is_default_locale(std::string_view tag) {
    const std::string t = MT::normalise_tag(tag);
    return t == DEFAULT_LOCALE || means_default(t);
}

std::optional<std::string> Handle::get_locale_name_or_nothing(std::string_view tag) {
    return get_language_tag_name(tag);
}

std::string Handle::get_locale_name_or_tag(std::string_view tag) {
    return get_language_tag_name(tag).value_or(std::string(tag));
}

std::optional<std::string> Handle::get_base_class_dir() { return Utils::Paths::get_locale_database_root(); }

std::vector<std::string> Handle::list_available_locales() { return MT::Utils::Handle::list_available_locales(); }

std::vector<std::string> Handle::get_locales() { return Orvane::Locale::list_available_locales(); }

std::string Handle::get_user_locale() {
    preinit();
    const auto account = current_account();
    std::string tag = MT::normalise_tag(account ? account->locale : get_server_locale());
    if (!MT::is_safe_tag(tag) || !orvane_is_valid_locale(tag)) return std::string(DEFAULT_LOCALE);
    return means_default(tag) ? std::string(DEFAULT_LOCALE) : tag;
}

std::string Handle::get_user_locale_name() { return get_locale_name_or_tag(get_user_locale()); }

void Handle::set_user_locale(std::string_view tag) {
    const std::string t = MT::normalise_tag(tag);
    if (!MT::is_safe_tag(t) || !orvane_is_valid_locale(t))
        throw X::InvalidParameter("“[_1]” is not an available locale.", {std::string(tag)}, {{"name", "locale"}});
    const auto account = current_account();
    if (!account || account->user.empty())
        throw X::Error::raw<X::Generic>("There is no account to save the locale for.");
    const auto& save = inputs().save_account_locale;
    if (!save) throw X::Error::raw<X::Generic>("The account data cannot be written.");
    save(account->user, t);
}

std::string Handle::local_datetime(double epoch, std::string_view format) {
    return datetime(epoch, server_zone(), format);
}

std::map<std::int64_t, std::string> Handle::get_lookup_hash_of_multi_epoch_datetime(
    const std::vector<std::int64_t>& epochs, std::string_view format) {
    std::map<std::int64_t, std::string> out;
    for (const auto e : epochs)
        if (!out.contains(e)) out.emplace(e, datetime(static_cast<double>(e), "UTC", format));
    return out;
}

namespace {
void sort_menu(std::vector<Handle::MenuEntry>& menu) {
    std::sort(menu.begin(), menu.end(),
              [](const auto& a, const auto& b) { return std::tie(a.name, a.tag) < std::tie(b.name, b.tag); });
}
}  // namespace

std::vector<Handle::MenuEntry> Handle::get_locale_menu_arrayref() {
    std::vector<MenuEntry> menu;
    for (const auto& t : get_locales()) menu.push_back({t, get_locale_name_or_tag(t)});
    sort_menu(menu);
    return menu;
}

std::vector<Handle::MenuEntry> Handle::get_non_existent_locale_menu_arrayref() {
    const auto available = get_locales();
    std::set<std::string> known;
    for (const auto& [other, tag] : orvane_get_3rdparty_list()) known.insert(tag);
    std::vector<MenuEntry> menu;
    for (const auto& t : known) {
        if (std::binary_search(available.begin(), available.end(), t)) continue;
        if (auto name = get_locale_name_or_nothing(t)) menu.push_back({t, *name});
    }
    sort_menu(menu);
    return menu;
}

std::string Handle::output_orvane_error(const MT::Params& p) {
    switch (context()) {
        case MT::Utils::Context::Html: return "<span class=\"error\">" + p.text_with_vars(0) + "</span>";
        case MT::Utils::Context::Ansi: return std::string(ANSI_ERROR) + p.text_with_vars(0) + std::string(ANSI_RESET);
        default: return p.text_with_vars(0);
    }
}

MT::Method Handle::find_method(std::string_view name) const {
    if (name == "output_orvane_error") return &orvane_error_method;
    return MT::Utils::Handle::find_method(name);
}

nlohmann::json Handle::api2_numf(const nlohmann::json& args) {
    const nlohmann::json number = args.is_object() ? args.value("number", nlohmann::json(0)) : nlohmann::json(0);
    std::optional<int> places;
    if (args.is_object() && args.contains("max_decimal_places") && !args["max_decimal_places"].is_null())
        places = static_cast<int>(std::max<std::int64_t>(0, Orvane::Value::to_integer(args["max_decimal_places"])));
    return {{"numf", numf(Orvane::Value::to_number(number), places)}};
}

nlohmann::json Handle::api2_get_encoding() { return {{"encoding", encoding()}}; }

nlohmann::json Handle::api2_get_html_dir_attr() { return {{"dir", get_html_dir_attr().value_or("ltr")}}; }

nlohmann::json Handle::api2_get_locale_name(const nlohmann::json& args) {
    std::string tag = get_language_tag();
    if (args.is_object() && args.contains("locale") && args["locale"].is_string()) tag = args["locale"].get<std::string>();
    return {{"name", get_locale_name_or_tag(tag)}};
}

nlohmann::json Handle::api2_get_user_locale() { return {{"locale", get_user_locale()}}; }

nlohmann::json Handle::api2_get_user_locale_name() { return {{"name", get_user_locale_name()}}; }

nlohmann::json Handle::api2(std::string_view name, const nlohmann::json& args) {
    if (name == "numf") return api2_numf(args);
    if (name == "get_encoding") return api2_get_encoding();
    if (name == "get_html_dir_attr") return api2_get_html_dir_attr();
    if (name == "get_locale_name") return api2_get_locale_name(args);
    if (name == "get_user_locale") return api2_get_user_locale();
    if (name == "get_user_locale_name") return api2_get_user_locale_name();
    throw X::InvalidParameter("“[_1]” is not a locale API call.", {std::string(name)}, {{"name", "api2"}});
}

// ---------------------------------------------------------------------------
// Available locales and the server locale

std::vector<std::string> list_available_locales() {
    auto& s = state();
    if (!s.available) {
        std::vector<std::string> tags;
        const std::string dir = Orvane::Paths::resolve(Utils::Paths::get_locale_database_root());
        if (DIR* d = ::opendir(dir.c_str())) {
            while (const dirent* e = ::readdir(d)) {
                std::string_view name = e->d_name;
                if (!name.ends_with(".cdb")) continue;
                std::string tag(name.substr(0, name.size() - 4));
                if (MT::is_safe_tag(tag)) tags.push_back(std::move(tag));
            }
            ::closedir(d);
        }
        std::sort(tags.begin(), tags.end());
        s.available = std::move(tags);
    }
    return *s.available;
}

bool orvane_is_valid_locale(std::string_view tag) {
    if (is_always_valid(tag)) return true;
    const auto available = list_available_locales();
    return std::binary_search(available.begin(), available.end(), std::string(tag));
}

std::map<std::string, std::string> known_locales_character_orientation() {
    std::map<std::string, std::string> out;
    for (const auto& t : list_available_locales()) out[t] = CPAN::Locales::get_character_orientation_from_code_fast(t);
    for (auto t : ALWAYS_VALID_TAGS) out[std::string(t)] = "left-to-right";
    return out;
}

std::string get_server_locale() {
    ErrnoGuard keep;
    if (const char* env = std::getenv(std::string(SERVER_LOCALE_ENV).c_str())) {
        const std::string_view v = env;
        const bool ok = !v.empty() && std::all_of(v.begin(), v.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
        });
        return ok ? std::string(v) : std::string();
    }
    const auto& in = inputs();
    if (in.server_setting)
        if (auto v = in.server_setting("server_locale"); v && !v->empty()) return *v;
    auto& s = state();
    if (!s.server_locale_file) {
        std::string text = LoadFile::loadfile(Orvane::Paths::resolve(SERVER_LOCALE_FILE)).value_or("");
        const auto end = text.find_last_not_of(" \t\r\n");
        text.erase(end == std::string::npos ? 0 : end + 1);
        text.erase(0, std::min(text.size(), text.find_first_not_of(" \t\r\n")));
        s.server_locale_file = std::move(text);
    }
    return *s.server_locale_file;
}

std::optional<std::string> get_locale_for_user_orvane() {
    const auto& in = inputs();
    for (const auto& source : {in.server_setting, in.load_server_setting}) {
        if (!source) continue;
        for (std::string_view key : {"orvane_locale", "server_locale"})
            if (auto v = source(key); v && !v->empty()) return v;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Lexicon attachment

void orvane_attach_lexicon(std::string_view tag) {
    preinit();
    const std::string t = MT::normalise_tag(tag);
    if (!MT::is_safe_tag(t)) return;
    const std::string name = class_of(means_default(t) ? DEFAULT_LOCALE : std::string_view(t));
    if (!MT::_try_use(name)) return;
    auto it = state().packages.find(name);
    if (it != state().packages.end()) attach(name, it->second);
}

void orvane_detach_lexicon(std::string_view tag) {
    const std::string t = MT::normalise_tag(tag);
    const std::string name = class_of(means_default(t) ? DEFAULT_LOCALE : std::string_view(t));
    auto it = state().packages.find(name);
    if (it == state().packages.end()) return;
    it->second.lexicon->untie();
    it->second.cdb_file_path.reset();
    for (auto& [sig, h] : state().stash) h->clear_cache();
}

void orvane_reinit_lexicon(std::string_view tag) {
    orvane_detach_lexicon(tag);
    orvane_attach_lexicon(tag);
}

void _reset_singleton_stash() {
    auto& s = state();
    for (auto& [sig, h] : s.stash) {
        auto it = s.packages.find(h->class_name());
        if (it != s.packages.end()) {
            it->second.lexicon->untie();
            it->second.cdb_file_path.reset();
        }
    }
    s.stash.clear();
}

void _reset_for_tests() {
    _reset_singleton_stash();
    state() = State{};
    CDB_File_Path.clear();
    MT::forget_classes(CLASS_NAME);
    MT::_clear_try_use_cache();
    MT::Utils::Handle::_reset_singletons();
    X::_reset_locale();
}

}  // namespace Orvane::Locale
