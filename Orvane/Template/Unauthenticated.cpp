#include "Orvane/Template/Unauthenticated.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "Orvane/App.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Form.hpp"
#include "Orvane/HTTP.hpp"
#include "Orvane/Hostname.hpp"
#include "Orvane/Locale.hpp"
#include "Orvane/LoginTheme.hpp"
#include "Orvane/MagicRevision.hpp"
#include "Orvane/Orvane.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/SafeDir/MK.hpp"
#include "Orvane/Template/Hooks.hpp"
#include "Orvane/Template/Plugin/HTTP.hpp"
#include "Orvane/Template/Plugin/JSON.hpp"
#include "Orvane/Template/Shared.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Template {

namespace {

using tt2::Value;
using MTPhrase = CPAN::Locale::Maketext::Phrase;

bool is_writable_dir(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.c_str(), W_OK) == 0;
}

// The compile cache for the effective user (a path on this system), or ""
// when there is none it may use.
std::string choose_compile_dir() {
    if (::geteuid() == 0) {
        const std::string dir = Paths::resolve(Unauthenticated::ROOT_TEMPLATE_COMPILE_FOLDER);
        if (!is_writable_dir(dir)) SafeDir::MK::safemkdir(dir, mode_t{0700});
        return is_writable_dir(dir) ? dir : std::string();
    }
    auto home = PwCache::gethomedir();
    if (!home || home->empty() || home->front() != '/' || *home == "/") return {};
    const std::string base = Paths::resolve(*home);
    const std::string dir = base + "/" + std::string(Unauthenticated::LOGIN_USER_TEMPLATE_COMPILE_FOLDER);
    if (is_writable_dir(dir)) return dir;
    const std::string home_folder = base + "/" + std::string(Unauthenticated::LOGIN_USER_HOME_FOLDER);
    if (is_writable_dir(home_folder) || is_writable_dir(base)) {
        SafeDir::MK::safemkdir(dir, mode_t{0700});
        if (is_writable_dir(dir)) return dir;
    }
    return {};
}

std::string maketext(std::string_view phrase, const Exception::Args& args = {}) {
    try {
        return Locale::lh()->maketext(MTPhrase::trusted(phrase), args);
    } catch (const std::exception&) {
        return Exception::format_plain(phrase, args);
    }
}

std::string var_text(const tt2::Hash& vars, std::string_view name) {
    auto it = vars.find(name);
    return it == vars.end() ? std::string() : it->second.text();
}

// The visitor's locale handle as a template object.
class LocaleObject : public tt2::Object {
public:
    std::optional<Value> call(std::string_view name, const tt2::List& args) override {
        auto h = Locale::lh();
        if (name == "maketext" || name == "makevar" || name == "lextext") {
            if (args.empty()) return Value("");
            Exception::Args margs;
            for (std::size_t i = 1; i < args.size(); ++i) margs.push_back(args[i].to_json());
            try {
                return Value(h->maketext(MTPhrase::trusted(args[0].text()), margs));
            } catch (const std::exception& e) {
                throw tt2::Exception("locale", e.what());
            }
        }
        if (name == "get_language_tag") return Value(h->get_language_tag());
        if (name == "is_rtl") return Value::truth(h->is_rtl());
        if (name == "get_html_dir_attr") return Value(h->get_html_dir_attr().value_or(""));
        if (name == "get_language_tag_name") {
            auto n = h->get_language_tag_name(args.empty() ? std::string_view() : std::string_view(args[0].text()));
            return n ? Value(*n) : Value();
        }
        return std::nullopt;
    }
    std::string text() const override { return Locale::lh()->get_language_tag(); }
};

// display_locales: the offered locales, sorted by tag, each a hash of tag,
// name, native_name and selected.
Value display_locales(const tt2::Hash& vars) {
    return Value::callable([vars](const tt2::List&) -> Value {
        auto h = Locale::lh();
        std::map<std::string, std::pair<std::string, std::string>> offered;  // tag -> (name, native)
        auto given = vars.find("_get_locale_tags_and_names");
        if (given != vars.end() && given->second.is_code()) {
            Value got = (*given->second.as_code())({});
            if (got.is_hash())
                for (const auto& [tag, name] : *got.as_hash()) offered[tag] = {name.text(), name.text()};
        } else {
            const auto names = h->lang_names_hashref();
            for (const auto& [tag, name] : names.names) {
                auto native = names.native.find(tag);
                offered[tag] = {name, native == names.native.end() ? name : native->second};
            }
        }
        const std::string chosen = var_text(vars, "_chosen_locale");
        const std::string current = chosen.empty() ? h->get_language_tag() : chosen;
        tt2::List list;
        for (const auto& [tag, names] : offered)
            list.push_back(Value::hash({{"tag", Value(tag)},
                                        {"name", Value(names.first)},
                                        {"native_name", Value(names.second)},
                                        {"selected", Value::truth(tag == current)}}));
        return Value::list(std::move(list));
    });
}

Value optional_value(const std::optional<std::string>& v) { return v ? Value(*v) : Value(); }

std::string form_value(std::string_view key) {
    auto form = Form::last_parsed_form();
    return form ? form->fields.get(key) : std::string();
}

// ORVANE: the run-time switches and the form's account type.
Value orvane_map() {
    const std::string bust = form_value("cache_bust");
    const bool cache_bust = !bust.empty() ? Orvane::Value::is_true(bust)
                                          : Orvane::Value::is_true(OVVAR.value("cache_bust", nlohmann::json()));
    return Value::hash({
        {"is_debug_mode_enabled",
         Value::callable([](const tt2::List&) {
             return Value::truth(Orvane::Value::is_true(OVVAR.value("debug", nlohmann::json())));
         })},
        {"get_account_type", Value::callable([](const tt2::List&) { return Value(form_value("account_type")); })},
        {"OVVAR", Value::hash({{"cache_bust", Value::truth(cache_bust)}})},
    });
}

}  // namespace

// --- Login messages ----------------------------------------------------

std::optional<std::string> _get_locale_string_for_msg_code(const std::string& code, const tt2::Hash& vars) {
    static const std::map<std::string, std::string_view> fixed = {
        {"link_account", "Log in to link your account."},
        {"session_locale_changed", "Your language has been changed."},
        {"password_changed", "Your password has been changed. Log in with the new password."},
        {"reset_complete", "Your account has been recovered. Log in with the new password."},
        {"invitation_accepted", "Your password is set. You can log in now."},
        {"account_suspended", "This account is suspended."},
        {"access_denied", "Access denied."},
    };
    if (auto it = fixed.find(code); it != fixed.end()) return maketext(it->second);

    static const std::map<std::string, std::string_view> openid = {
        {"openid_no_user", "The system could not find an account for “[_3]” at “[_1]”."},
        {"openid_user_mismatch", "The “[_1]” account “[_3]” is linked to another account."},
        {"openid_not_linked", "The “[_1]” account “[_3]” is not linked to an account here."},
        {"openid_provider_error", "“[_1]” could not confirm who you are."},
        {"openid_provider_disabled", "Logins through “[_1]” are not available."},
        {"openid_state_invalid", "The login through “[_1]” expired."},
        {"openid_token_invalid", "“[_1]” returned an answer that the system could not verify."},
        {"openid_link_failed", "The system could not link your “[_1]” account."},
        {"openid_unlinked", "Your “[_1]” account is no longer linked."},
        {"openid_cancelled", "The login through “[_1]” was cancelled."},
        {"openid_login_required", "Log in through “[_1]” again: [_2]"},
    };
    auto it = openid.find(code);
    if (it == openid.end()) return std::nullopt;
    const Exception::Args args = {var_text(vars, "openid_provider_display_name"),
                                  var_text(vars, "openid_provider_link"), var_text(vars, "preferred_username")};
    return maketext(it->second, args) + " " + maketext("If the problem persists, contact your hosting provider.");
}

tt2::Hash _login_messages(const tt2::Hash& vars) {
    static const std::pair<const char*, std::string_view> texts[] = {
        {"session_expired", "Your session has expired. Log in again."},
        {"logged_out", "You have logged out."},
        {"invalid_login", "The login is invalid."},
        {"invalid_username", "The user name is not valid."},
        {"no_cookies", "Your browser must accept cookies to log in."},
        {"token_missing", "The security token is missing from your request."},
        {"token_incorrect", "The security token of your request is incorrect."},
        {"ip_changed", "Your address changed during the session. Log in again."},
        {"too_many_attempts", "There were too many attempts. Try again later."},
        {"unsupported_browser", "Your browser is not supported."},
    };
    tt2::Hash messages;
    for (const auto& [key, text] : texts) messages[key] = Value(maketext(text));

    std::optional<Hooks::PublicContact> contact;
    try {
        contact = Hooks::get().public_contact(Hostname::gethostname().value_or(""));
    } catch (const std::exception& e) {
        Debug::log_warn("The provider’s public contact could not be read: " + Exception::get_string_no_id(e));
    }
    messages["internal_error"] =
        contact && !contact->url.empty()
            ? Value(maketext("An internal error occurred. Contact your hosting provider at [output,url,_1,_2].",
                             {contact->url, contact->name.empty() ? contact->url : contact->name}))
            : Value(maketext("An internal error occurred. Contact your hosting provider."));

    const std::string code = var_text(vars, "msg_code");
    if (!code.empty())
        if (auto text = _get_locale_string_for_msg_code(code, vars)) messages["msg_code"] = Value(*text);
    return messages;
}

// --- Provider and compile cache ----------------------------------------

Unauthenticated::Provider::Provider(std::vector<std::string> include_path)
    : fallback_(std::move(include_path), false, false, [](const std::string& path) {
          auto content = Shared::_template_content(path);
          if (auto* err = std::get_if<std::string>(&content)) throw tt2::Exception("file", *err);
          return std::move(std::get<Shared::Content>(content).text);
      }) {}

std::optional<tt2::Location> Unauthenticated::Provider::locate(const std::string& name) {
    LoginTheme::LookupArgs args;
    const auto slash = name.rfind('/');
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash) && dot > 0) {
        args.docname = name.substr(0, dot);
        args.docext = name.substr(dot + 1);
    } else {
        args.docname = name;
        args.docext = std::string(DEFAULT_EXTENSION);
    }
    args.appname = App::appname;
    args.logintheme = LoginTheme::get_login_theme();
    args.allow_slash_in_docname = true;
    if (auto file = LoginTheme::getloginfile(args)) {
        struct stat st {};
        if (::stat(file->c_str(), &st) == 0 && S_ISREG(st.st_mode)) return tt2::Location{*file, st.st_mtim.tv_sec};
    }
    // Nothing in the login theme: the include path.
    if (auto found = fallback_.locate(name)) return found;
    if (args.docname == name) return fallback_.locate(name + "." + std::string(DEFAULT_EXTENSION));
    return std::nullopt;
}

std::string Unauthenticated::Provider::load(const tt2::Location& where) { return fallback_.load(where); }

std::string Unauthenticated::CompileCache::compiled_path(const std::string& template_path) const {
    return dir_ + (template_path.starts_with('/') ? "" : "/") + template_path + std::string(COMPILED_EXTENSION);
}

std::optional<std::string> Unauthenticated::CompileCache::load(const tt2::Location& where) {
    if (where.mtime == 0) return std::nullopt;
    const std::string path = compiled_path(where.path);
    if (!Shared::_compiled_is_current(path, where.mtime)) return std::nullopt;
    auto content = Shared::_template_content(path);
    if (auto* c = std::get_if<Shared::Content>(&content)) return std::move(c->text);
    return std::nullopt;
}

void Unauthenticated::CompileCache::store(const tt2::Location& where, const std::string& compiled) {
    if (where.mtime == 0) return;
    const std::string error = Shared::write_compiled(compiled_path(where.path), compiled, where.mtime);
    if (!error.empty()) Debug::log_warn("The compiled template could not be stored: " + error);
}

// --- The engine -------------------------------------------------------

void Unauthenticated::load_required_modules() {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    try {
        (void)Locale::lh();
    } catch (const std::exception& e) {
        Debug::log_warn("The template engine’s locale could not be loaded: " + Exception::get_string_no_id(e));
    }
}

Unauthenticated::Unauthenticated() : Unauthenticated(Options{}) {}

Unauthenticated::Unauthenticated(Options options) : locale_context_(std::move(options.locale_context)) {
    load_required_modules();
    docroot_ = options.docroot.empty() ? std::string(DOCROOT) : options.docroot;
    std::vector<std::string> include = std::move(options.INCLUDE_PATH);
    include.push_back(docroot_);
    for (const auto& dir : include) include_path_.push_back(Paths::resolve(dir));

    compile_dir_ = options.COMPILE_DIR.empty() ? choose_compile_dir() : options.COMPILE_DIR;
    plugin_base_ = std::move(options.PLUGIN_BASE);
    plugin_base_.emplace_back(PLUGIN_NAMESPACE);

    tt2::Options engine_options = std::move(options.engine);
    engine_options.include_path = include_path_;
    engine_options.provider = std::make_shared<Provider>(include_path_);
    if (!compile_dir_.empty()) engine_options.compile_cache = std::make_shared<CompileCache>(compile_dir_);
    engine_ = std::make_unique<tt2::Engine>(std::move(engine_options));
    Plugin::HTTP::define(*engine_);
    Plugin::JSON::define(*engine_);
    // The same plug-ins under their full names.
    engine_->define_plugin(std::string(PLUGIN_NAMESPACE) + "::HTTP",
                           [](tt2::Engine&, const tt2::List&) { return Plugin::HTTP::make(); });
}

Unauthenticated::~Unauthenticated() = default;

void Unauthenticated::add_standard_variables(tt2::Hash& vars) {
    const char* request_uri = std::getenv("REQUEST_URI");
    vars["ENV_REQUEST_URI"] = Value(request_uri ? request_uri : "");
    vars["https"] = Value(HTTP::is_https() ? 1 : 0);
    vars["locale"] = Value(tt2::ObjectPtr(std::make_shared<LocaleObject>()));
    vars["display_locales"] = display_locales(vars);
    vars["MagicRevision"] = Value::callable([](const tt2::List& args) {
        if (args.empty()) return Value("");
        return Value(MagicRevision::calculate_magic_url(args[0].text(), args.size() > 1 ? args[1].text() : "",
                                                        args.size() > 2 ? args[2].text() : ""));
    });
    vars["get_theme_url"] = Value::callable([](const tt2::List& args) {
        return args.empty() ? Value() : optional_value(LoginTheme::get_login_url(args[0].text()));
    });
    vars["login_messages"] = Value::callable([vars](const tt2::List&) { return Value::hash(_login_messages(vars)); });
    vars["ORVANE"] = orvane_map();
    const std::string docroot = docroot_;
    vars["calculate_magic_mtime"] = Value::callable([docroot](const tt2::List& args) {
        if (args.empty()) return Value();
        std::string path = args[0].text();
        if (!path.starts_with('/')) path.insert(0, "/");
        auto t = MagicRevision::get_magic_revision_mtime(Paths::resolve(docroot) + path);
        return t ? Value(static_cast<std::int64_t>(*t)) : Value();
    });
    vars["calculate_magic_lex_mtime"] = Value::callable([](const tt2::List& args) {
        return Value(static_cast<std::int64_t>(
            MagicRevision::get_magic_revision_lex_mtime(args.empty() ? std::string() : args[0].text())));
    });
    vars["get_required_password_strength"] = Value::callable([](const tt2::List& args) {
        const std::string app = args.empty() ? App::appname : args[0].text();
        return Value(Hooks::get().required_strength(app));
    });
}

namespace {

// For the length of a call: the locale context set, restored after.
class LocaleContextScope {
public:
    explicit LocaleContextScope(const std::optional<std::string>& context) {
        if (!context) return;
        try {
            handle_ = Locale::lh();
            previous_ = handle_->set_context(*context);
        } catch (const std::exception& e) {
            Debug::log_warn("The locale context could not be set: " + Exception::get_string_no_id(e));
            handle_.reset();
        }
    }
    ~LocaleContextScope() {
        if (!handle_) return;
        try {
            handle_->set_context(previous_);
        } catch (...) {
        }
    }
    LocaleContextScope(const LocaleContextScope&) = delete;
    LocaleContextScope& operator=(const LocaleContextScope&) = delete;

private:
    std::shared_ptr<Locale::Handle> handle_;
    std::optional<std::string> previous_;
};

}  // namespace

tt2::Result Unauthenticated::process(const std::string& file, tt2::Hash vars, std::string& out) {
    if (file.empty()) return {};
    add_standard_variables(vars);
    LocaleContextScope scope(locale_context_);
    return engine_->process(file, vars, out);
}

tt2::Result Unauthenticated::process_text(std::string_view text, tt2::Hash vars, std::string& out) {
    add_standard_variables(vars);
    LocaleContextScope scope(locale_context_);
    return engine_->process_text(text, vars, out);
}

}  // namespace Orvane::Template
