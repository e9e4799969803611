// Orvane::Template::Unauthenticated: the template engine of the pages that
// visitors see before they log in.
//
//   Orvane::Template::Unauthenticated engine({.INCLUDE_PATH = {{docroot + "/templates"}}});
//   std::string page;
//   if (auto r = engine.process("reset.tmpl", vars, page); !r) log(r.error->message());
//
// Templates are found through the login theme first (the theme's file for
// the application, the theme's file, the common files:
// Orvane::LoginTheme::getloginfile), then below INCLUDE_PATH, whose last
// entry is always the document root. Compiled templates are kept as tt2's
// compiled form (plain data) in a cache directory that depends on who runs
// the engine: ROOT_TEMPLATE_COMPILE_FOLDER for the superuser, else a folder
// below the user's home when it can be written; a compiled file counts only
// with exactly its template's modification time, and a damaged one is
// parsed again.
//
// Every template gets these variables (they replace the caller's of the
// same names): ENV_REQUEST_URI, https, locale, display_locales,
// MagicRevision, get_theme_url, login_messages, ORVANE,
// calculate_magic_mtime, calculate_magic_lex_mtime and
// get_required_password_strength. Values that come from the visitor
// (ENV_REQUEST_URI, the form's account_type) are plain text: templates
// encode them at output ([% ENV_REQUEST_URI | html %]).
//
// The plug-ins HTTP and JSON (Orvane::Template::Plugin) can be USEd.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tt2/Engine.hpp"

namespace Orvane::Template {

class Unauthenticated {
public:
    // The default document root (a production path).
    static constexpr std::string_view DOCROOT = "/usr/local/orvane/base";
    // The compile cache of the superuser, and below a user's home.
    static constexpr std::string_view ROOT_TEMPLATE_COMPILE_FOLDER = "/var/orvane/template_compiles/unauthenticated";
    static constexpr std::string_view LOGIN_USER_HOME_FOLDER = ".orvane";
    static constexpr std::string_view LOGIN_USER_TEMPLATE_COMPILE_FOLDER = ".orvane/template_compiles";
    // The extension of a template name given without one.
    static constexpr std::string_view DEFAULT_EXTENSION = "tmpl";
    // The panel's plug-in namespace.
    static constexpr std::string_view PLUGIN_NAMESPACE = "Orvane::Template::Plugin";
    // The ending of a compiled file's name.
    static constexpr std::string_view COMPILED_EXTENSION = ".ttc";

    struct Options {
        // Production paths. A single entry gets the document root after it;
        // none at all gives the document root alone.
        std::vector<std::string> INCLUDE_PATH{};
        // The compile cache (a path on this system); chosen as above when
        // empty.
        std::string COMPILE_DIR{};
        // Further plug-in namespaces (PLUGIN_NAMESPACE is always added).
        std::vector<std::string> PLUGIN_BASE{};
        // The output context of the locale handle while rendering ("html",
        // "plain", ...); none leaves it unchanged.
        std::optional<std::string> locale_context{};
        // The document root (a production path); DOCROOT when empty.
        std::string docroot{};
        // The engine's own options (include path, provider, reader and
        // compile cache are set by this class).
        tt2::Options engine{};
    };

    class Provider;
    class CompileCache;

    Unauthenticated();
    explicit Unauthenticated(Options options);
    ~Unauthenticated();
    Unauthenticated(const Unauthenticated&) = delete;
    Unauthenticated& operator=(const Unauthenticated&) = delete;

    // Renders `file` (nothing for an empty name) with `vars` and the
    // standard variables, appending to `out` on success. While it runs the
    // visitor's locale handle is Orvane::Locale's shared handle, with
    // locale_context set. Never throws for template errors.
    tt2::Result process(const std::string& file, tt2::Hash vars, std::string& out);
    // The same for template text given directly.
    tt2::Result process_text(std::string_view text, tt2::Hash vars, std::string& out);

    // The options in force (include path resolved, compile directory chosen).
    const std::vector<std::string>& include_path() const { return include_path_; }
    const std::string& compile_dir() const { return compile_dir_; }
    const std::string& docroot() const { return docroot_; }
    const std::vector<std::string>& plugin_base() const { return plugin_base_; }

    // Loads what the engine relies on once (the locale handle); a failure
    // is logged as a warning.
    static void load_required_modules();

    // The standard variables added to `vars`.
    void add_standard_variables(tt2::Hash& vars);

private:
    std::vector<std::string> include_path_;
    std::string compile_dir_;
    std::string docroot_;
    std::vector<std::string> plugin_base_;
    std::optional<std::string> locale_context_;
    std::unique_ptr<tt2::Engine> engine_;
};

// Finds templates for the engine (see the class comment). A name is split
// into base name and extension (DEFAULT_EXTENSION when it has none) for the
// login-theme lookup.
class Unauthenticated::Provider : public tt2::Provider {
public:
    explicit Provider(std::vector<std::string> include_path);
    std::optional<tt2::Location> locate(const std::string& name) override;
    std::string load(const tt2::Location& where) override;

private:
    tt2::FileProvider fallback_;
};

// The compile cache: COMPILE_DIR followed by the template's path and
// COMPILED_EXTENSION.
class Unauthenticated::CompileCache : public tt2::CompileCache {
public:
    explicit CompileCache(std::string dir) : dir_(std::move(dir)) {}
    std::optional<std::string> load(const tt2::Location& where) override;
    // Writes through Shared::write_compiled; a failure is logged.
    void store(const tt2::Location& where, const std::string& compiled) override;
    std::string compiled_path(const std::string& template_path) const;

private:
    std::string dir_;
};

// The login messages for the variables (msg_code, openid_provider_display_name,
// openid_provider_link, preferred_username) in the handle's language.
tt2::Hash _login_messages(const tt2::Hash& vars);
// The text of a message code; nothing for an unknown code.
std::optional<std::string> _get_locale_string_for_msg_code(const std::string& code, const tt2::Hash& vars);

}  // namespace Orvane::Template
