// The pages: header lines, the session cookie, the template and the theme
// documents it falls back to.
#include <cstdlib>
#include <fstream>

#include "Orvane/App.hpp"
#include "Orvane/Config/LoadOvConf.hpp"
#include "Orvane/Encoder/Tiny.hpp"
#include "Orvane/Encoder/URI.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/HTTP.hpp"
#include "Orvane/Locale.hpp"
#include "Orvane/LoginTheme.hpp"
#include "Orvane/MagicRevision.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Security/Authz.hpp"
#include "Orvane/Template/Unauthenticated.hpp"
#include "Orvane/Value.hpp"
#include "base/acctrevive/Log.hpp"
#include "base/acctrevive/acctrevive.hpp"
#include "platform/Orvane/API/WebmailApps.hpp"
#include "platform/Orvane/ExpVar/Utils.hpp"
#include "platform/Orvane/Login/Url.hpp"

namespace base::acctrevive {

namespace {

constexpr const char* CRLF = "\r\n";
constexpr const char* COOKIE_ATTRIBUTES = "; HttpOnly; Path=/";
constexpr const char* NOTICE_SEPARATOR = " ";
constexpr const char* PLACEHOLDER_OPEN = "{{";
constexpr const char* PLACEHOLDER_CLOSE = "}}";

// Page names.
constexpr const char* PAGE_START = "start";
constexpr const char* PAGE_PUZZLE = "puzzle";
constexpr const char* PAGE_CONFIRM = "confirm";
constexpr const char* PAGE_SUSPENDED = "suspended";
constexpr const char* PAGE_DISABLED = "disabled";
constexpr const char* SUFFIX_PASSWORD = "_password";
constexpr const char* SUFFIX_SUCCESS = "_success";
constexpr const char* SUFFIX_FAILURE = "_failure";

// Notice styles.
constexpr const char* STYLE_ERROR = "error";
constexpr const char* STYLE_WARNING = "warning";
constexpr const char* STYLE_INFO = "info";
constexpr const char* STYLE_SUCCESS = "success";

// Theme documents.
constexpr const char* DOC_HEADER = "acctrevive_header";
constexpr const char* DOC_INTRO = "acctrevive_intro";
constexpr const char* DOC_CLOSING = "acctrevive_footer";
constexpr const char* DOC_START[] = {"acctrevive_start", "acctrevive_start_form"};
constexpr const char* DOC_CONFIRM[] = {"acctrevive_confirm", "acctrevive_confirm_form"};
constexpr const char* DOC_SUCCESS = "acctrevive_success";
constexpr const char* DOC_SUSPENDED = "acctrevive_suspended";

std::string lt(Orvane::Locale::Phrase phrase, const Orvane::Locale::Args& args = {}) {
    return Orvane::Locale::lh()->maketext(phrase, args);
}
std::string enc(const std::string& text) { return Orvane::Encoder::Tiny::safe_html_encode_str(text); }
// The form values arrive HTML-encoded; pages take them as plain text.
std::string plain(const std::string& form_value) { return Orvane::Encoder::Tiny::safe_html_decode_str(form_value); }

std::ostream& out() { return *state().out; }

std::string type_or_reset(const std::string& type) { return type.empty() ? RESET_ENTRY_POINT : type; }

// Letters, digits and underscores only: the part of an identifier a type gives.
std::string identifier_part(const std::string& text) {
    std::string id;
    for (char c : text)
        id += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return id;
}

std::string docroot() {
    const auto& conf = state().ovconf_ref;
    std::string root;
    if (conf.is_object() && conf.contains("docroot")) root = Orvane::Value::to_text(conf["docroot"]);
    if (root.empty()) {
        const auto fresh = Orvane::Config::LoadOvConf::loadovconf();
        if (fresh.is_object() && fresh.contains("docroot")) root = Orvane::Value::to_text(fresh["docroot"]);
    }
    if (root.empty()) root = DEFAULT_DOCROOT;
    return root;
}

json page(std::string name, std::string notice = {}, std::string style = {}, std::string id = {}) {
    return {{"page_to_show", std::move(name)}, {"notice", std::move(notice)}, {"notice_style", std::move(style)},
            {"notice_id", std::move(id)}};
}

void closing() { render_legacy_document(DOC_CLOSING); }

// A fallback of intro, one text and the closing document.
void fallback_text(const std::string& text) {
    render_intro();
    out() << "<p>" << text << "</p>\n";
    closing();
}

struct ServiceInfo {
    const char* key;
    const char* display;  // a phrase
    const char* feature;  // "" for none
    const char* group;    // "" for none
};
// Keys of the sub-account services are the sub-account record's names.
constexpr ServiceInfo SERVICES[] = {
    {"orvane", "Control Panel", "", ""},
    {"subaccount", "Sub-account", "", ""},
    {"email", "Email", "popaccts", "generic"},
    {"ftp", "FTP", "ftpaccts", "generic"},
    {"filedav", "WebDAV file access", "webdisk", "generic"},
    {"ssh", "SSH", "ssh", "generic"},
    {"mysql", "MySQL", "mysql", "database"},
    {"postgres", "PostgreSQL", "postgres", "database"},
};
const ServiceInfo* service_info(const std::string& key) {
    for (const auto& s : SERVICES)
        if (key == s.key) return &s;
    return nullptr;
}

// Whether `user` has `feature` (the feature-check component); a component
// that cannot be loaded counts as no feature.
bool has_feature(const std::string& user, const std::string& feature) {
    try {
        return Orvane::Registry::provided<Orvane::FeatureCheckInterface>(Orvane::FEATURE_CHECK_MODULE)
            .check_feature_for_user(user, feature);
    } catch (const std::exception& e) {
        log_warn("The features of “" + log_text(user) + "” could not be checked: " +
                 log_text(Orvane::Exception::get_string(e)));
        return false;
    }
}

}  // namespace

std::string _make_span(const std::string& text, const std::string& id) {
    if (id.empty()) return "<span>" + enc(text) + "</span>";
    return "<span id=\"" + enc(id) + "\">" + enc(text) + "</span>";
}

void render_cookie(const std::string& name, const std::string& value) {
    out() << "Set-Cookie: " << name << "=" << value << COOKIE_ATTRIBUTES;
    if (Orvane::HTTP::is_https()) out() << "; Secure";
    out() << "; SameSite=" << Orvane::HTTP::get_default_samesite_policy() << CRLF;
}

void render_standard_headers(const std::string& cookie_prefix, const std::optional<std::string>& cookie) {
    for (const char* line : STANDARD_HEADERS) out() << line << CRLF;
    if (cookie) render_cookie(type_or_reset(cookie_prefix) + COOKIE_SUFFIX, *cookie);
    out() << CRLF;
    state().headers_out = true;
}

bool render_template(json vars) {
    const char* name = std::getenv("SERVER_NAME");
    const char* port = std::getenv("SERVER_PORT");
    const auto& conf = state().ovconf_ref;
    vars["page_to_show"] = vars.value("page_to_show", std::string()).empty() ? std::string(PAGE_CONFIRM)
                                                                             : vars["page_to_show"].get<std::string>();
    vars["app_name"] = Orvane::App::appname;
    vars["entry_point"] = state().ENTRY_POINT.empty() ? std::string(RESET_ENTRY_POINT) : state().ENTRY_POINT;
    vars["SERVER_NAME"] = name != nullptr ? name : "";
    vars["SERVER_PORT"] = port != nullptr ? port : "";
    vars["https"] = Orvane::HTTP::is_https() ? 1 : 0;
    vars["ovconf"] = {{"proxysubdomains",
                       conf.is_object() && conf.contains("proxysubdomains") &&
                               Orvane::Value::is_true(conf["proxysubdomains"])
                           ? 1
                           : 0}};
    vars["login_theme"] = state().LOGIN_THEME;
    vars["account_type"] = plain(state().FORM.get("account_type"));
    tt2::Hash hash;
    for (auto it = vars.begin(); it != vars.end(); ++it) hash[it.key()] = tt2::Value::from_json(it.value());
    std::string page;
    tt2::Result result;
    try {
        const std::string root = docroot();
        Orvane::Template::Unauthenticated engine({.INCLUDE_PATH = {root + "/" + TEMPLATE_DIR}, .docroot = root});
        result = engine.process(TEMPLATE_FILE, std::move(hash), page);
    } catch (const std::exception& e) {
        log_warn("The template engine could not be made: " + log_text(Orvane::Exception::get_string(e)));
        return false;
    }
    if (!result) {
        log_warn(std::string("The template “") + TEMPLATE_FILE +
                 "” failed: " + log_text(result.error ? result.error->message() : "unknown error"));
        return false;
    }
    out() << page;
    return true;
}

bool process_template(const std::string& file, const std::map<std::string, std::string>& placeholders) {
    std::ifstream in(file);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        for (const auto& [key, value] : placeholders) {
            const std::string mark = std::string(PLACEHOLDER_OPEN) + key + PLACEHOLDER_CLOSE;
            for (std::size_t at = line.find(mark); at != std::string::npos; at = line.find(mark, at + value.size()))
                line.replace(at, mark.size(), value);
        }
        static constexpr std::string_view OPEN = "%MagicRevision(";
        for (std::size_t at = line.find(OPEN); at != std::string::npos; at = line.find(OPEN, at + 1)) {
            const auto close = line.find(")%", at + OPEN.size());
            if (close == std::string::npos) break;
            if (close == at + OPEN.size()) continue;  // an empty path is no mark
            const std::string path = line.substr(at + OPEN.size(), close - at - OPEN.size());
            if (path.find(')') != std::string::npos) continue;
            const std::string url = Orvane::MagicRevision::calculate_magic_url(path, {}, docroot());
            line.replace(at, close + 2 - at, url);
        }
        out() << line << '\n';
    }
    return true;
}

void render_legacy_document(const std::string& docname, std::map<std::string, std::string> placeholders) {
    const auto file = Orvane::LoginTheme::getloginfile({.docname = docname,
                                                        .docext = THEME_DOC_EXT,
                                                        .docroot = docroot(),
                                                        .appname = APPNAME,
                                                        .logintheme = state().LOGIN_THEME});
    placeholders["login_theme"] = enc(state().LOGIN_THEME);
    if (file) process_template(*file, placeholders);
}

void render_intro() {
    render_legacy_document(DOC_HEADER);
    render_legacy_document(DOC_INTRO);
}

// --- the pages ------------------------------------------------------------

void render_no_user_form(const std::string& issue, bool no_warning) {
    render_standard_headers();
    json vars;
    if (issue == "lookup_invalid")
        vars = page(PAGE_START, lt("The account name is not valid. Enter the name of your account."), STYLE_ERROR,
                    "lookup_invalid");
    else if (issue == "lookup_unknown")
        vars = page(PAGE_START, lt("This account name cannot be used to reset a password."), STYLE_WARNING,
                    "lookup_unknown");
    else if (issue == "lookup_failed")
        vars = page(PAGE_START, lt("The system could not look up the account. Try again later."), STYLE_WARNING,
                    "lookup_failed");
    else if (issue == "resend_invalid")
        vars = page(PAGE_START, lt("The security code cannot be sent again. Start over."), STYLE_WARNING,
                    "resend_invalid");
    else if (!no_warning)
        vars = page(PAGE_START, lt("Enter the name of your account to reset its password."), STYLE_INFO, "welcome");
    else
        vars = page(PAGE_START);
    if (render_template(vars)) return;
    render_intro();
    for (const char* doc : DOC_START) render_legacy_document(doc);
    closing();
}

void render_password_puzzle(const std::string& user, const std::string& puzzle, const std::string& cookie,
                            const std::string& issue, bool one_try_left) {
    render_standard_headers(RESET_ENTRY_POINT, cookie);
    json vars;
    std::string notice;
    if (issue == "empty" || issue == "wrong") {
        notice = enc(issue == "empty" ? lt("Enter the complete contact address.")
                                      : lt("The contact address does not match the one on file."));
        if (one_try_left) notice += NOTICE_SEPARATOR + enc(lt("You have one try left."));
        vars = page(PAGE_PUZZLE, notice, STYLE_ERROR, "puzzle_" + issue);
    } else {
        vars = page(PAGE_PUZZLE,
                    enc(lt("To prove that you control this account, complete the contact address that it has "
                           "on file.")),
                    STYLE_INFO, "puzzle");
    }
    vars["user"] = plain(user);
    vars["puzzle"] = puzzle;
    render_template(vars);
}

void render_reset_confirmation(const std::string& user, const std::string& cookie, const std::string& issue,
                               bool resend) {
    render_standard_headers(RESET_ENTRY_POINT, cookie);
    json vars;
    if (issue == "empty")
        vars = page(PAGE_CONFIRM, enc(lt("Enter the security code.")), STYLE_ERROR, "confirm_empty");
    else if (resend)
        vars = page(PAGE_CONFIRM, enc(lt("The security code was sent again.")), STYLE_INFO, "code_resent");
    else
        vars = page(PAGE_CONFIRM,
                    enc(lt("If the address matches, a security code is on its way to it. Enter the code below.")),
                    STYLE_INFO, "code_sent");
    vars["user"] = plain(user);
    if (render_template(vars)) return;
    render_intro();
    for (const char* doc : DOC_CONFIRM) render_legacy_document(doc, {{USER_PLACEHOLDER, enc(user)}});
    closing();
}

void render_token_mismatch(const std::string& user, const std::string& issue, bool one_try_left) {
    render_standard_headers();
    std::string notice = enc(lt("The security code for “[_1]” could not be confirmed. Start over, or enter the "
                                "code again from the page where you asked for it.",
                                {plain(user)}));
    if (issue == "wrong") notice = enc(lt("The security code is not correct.")) + NOTICE_SEPARATOR + notice;
    if (one_try_left) notice += NOTICE_SEPARATOR + enc(lt("You have one try left."));
    json vars = page({}, notice, STYLE_WARNING, "token_mismatch");
    vars["user"] = plain(user);
    if (render_template(vars)) return;
    render_intro();
    out() << "<p>" << notice << "</p>\n";
    out() << "<p><a href=\"" << RESET_ENTRY_POINT << "?user="
          << enc(Orvane::Encoder::URI::uri_encode_str(plain(user))) << "\">" << enc(lt("Start over")) << "</a></p>\n";
    closing();
}

void render_set_password(const SetPasswordPage& p) {
    const std::string type = type_or_reset(p.type);
    render_standard_headers(type, p.cookie);
    json vars;
    if (!p.issues.empty()) {
        std::string notice;
        for (const auto& issue : p.issues) {
            std::string text;
            if (issue == "mismatch") text = lt("The passwords do not match.");
            else if (issue == "no_password") text = lt("Enter a new password.");
            else if (issue == "no_confirm") text = lt("Confirm the new password.");
            else continue;
            if (!notice.empty()) notice += NOTICE_SEPARATOR;
            notice += _make_span(text, "password_" + issue);
        }
        vars = page(type + SUFFIX_PASSWORD, notice, STYLE_ERROR, "password_issues");
    } else if (p.weak_required >= 0) {
        vars = page(type + SUFFIX_PASSWORD,
                    enc(lt("The password is too weak. Choose a password with a strength of at least [_1].",
                           {p.weak_required})),
                    STYLE_ERROR, "password_weak");
    } else if (type == INVITE_ENTRY_POINT) {
        vars = page(type + SUFFIX_PASSWORD, enc(lt("Welcome, [_1]. Choose a password for your account.", {plain(p.user)})),
                    STYLE_SUCCESS, "invite_welcome");
    } else {
        vars = page(type + SUFFIX_PASSWORD, enc(lt("The security code is confirmed. Choose a new password.")),
                    STYLE_SUCCESS, "code_confirmed");
    }
    int required = 0;
    try {
        required = required_strength(p.is_subaccount);
    } catch (const std::exception&) {
    }
    vars["user"] = plain(p.user);
    vars["is_subaccount"] = p.is_subaccount ? 1 : 0;
    vars["type"] = type;
    vars["required_strength"] = required;
    render_template(vars);
}

void render_failure(const std::string& type, const std::string& reason) {
    render_standard_headers();
    json vars = page(type_or_reset(type) + SUFFIX_FAILURE);
    vars["reason"] = reason;
    vars["type"] = type_or_reset(type);
    render_template(vars);
}

void render_too_many_requests() {
    render_standard_headers();
    const std::string notice = enc(lt("There were too many attempts. Wait an hour, then try again."));
    if (render_template(page(PAGE_START, notice, STYLE_WARNING, "too_many_requests"))) return;
    fallback_text(notice);
}

void render_too_many_failures(const std::string& type) {
    render_standard_headers();
    const std::string notice =
        enc(type == "seccode" ? lt("The security code was entered wrongly too many times. Start over.")
                              : lt("The contact address was completed wrongly too many times. Start over."));
    if (render_template(page(PAGE_START, notice, STYLE_WARNING, "too_many_" + identifier_part(type)))) return;
    fallback_text(notice);
}

void render_suspended_account(const std::string& user) {
    render_standard_headers();
    json vars = page(PAGE_SUSPENDED);
    vars["user"] = plain(user);
    if (render_template(vars)) return;
    render_legacy_document(DOC_SUSPENDED, {{USER_PLACEHOLDER, enc(user)}});
    closing();
}

void render_disabled(const std::string& type) {
    render_standard_headers();
    const std::string notice = enc(lt("This page is not available on this server."));
    json vars = page(PAGE_DISABLED, notice, STYLE_WARNING, "disabled_" + identifier_part(type_or_reset(type)));
    vars["type"] = type_or_reset(type);
    if (render_template(vars)) return;
    fallback_text(notice);
}

void render_success(const std::string& user, bool is_subaccount, const std::string& type_in,
                    const std::vector<std::string>& services_in) {
    const std::string type = type_or_reset(type_in);
    const std::string name = plain(user);
    std::vector<std::string> services;
    if (!is_subaccount) {
        services.push_back("orvane");
        bool postgres = false;
        try {
            postgres = Orvane::Registry::provided<Orvane::ExpVar::Utils::Interface>("Orvane::ExpVar::Utils").haspostgres();
        } catch (const std::exception&) {
        }
        for (const auto& s : SERVICES) {
            if (*s.feature == '\0') continue;
            if (std::string_view(s.key) == "postgres" && !postgres) continue;
            if (has_feature(name, s.feature)) services.push_back(s.key);
        }
    } else {
        services = services_in;
    }
    bool has_webmail = false;
    try {
        Orvane::Args args;
        Orvane::Result result;
        Orvane::Registry::provided<Orvane::API::WebmailApps::Interface>("Orvane::API::WebmailApps")
            .list_webmail_apps(args, result);
        has_webmail = result.data().is_array() && !result.data().empty();
    } catch (const std::exception&) {
    }
    auto login_url = [](const char* service) -> std::string {
        try {
            return Orvane::Registry::provided<Orvane::Login::Url::Interface>("Orvane::Login::Url")
                .generate_login_url(service);
        } catch (const std::exception&) {
            return {};
        }
    };
    json links = json::array();
    if (!is_subaccount)
        links.push_back({{"url", login_url(Orvane::Login::Url::SERVICE_PANEL)}, {"label", lt("Log in to the control panel")},
                         {"id", "login_panel"}});
    json names = json::array();
    json groups = json::object();
    json keys = json::array();
    for (const auto& key : services) {
        const ServiceInfo* info = service_info(key);
        if (info == nullptr) {
            log_warn("The success page skips an unknown service “" + log_text(key) + "”.");
            continue;
        }
        keys.push_back(key);
        const std::string display = lt(Orvane::Locale::Phrase::trusted(info->display));
        names.push_back(display);
        if (*info->group != '\0') {
            auto& g = groups[info->group];
            if (!g.contains("services")) g["services"] = json::array();
            g["services"].push_back("<strong>" + enc(display) + "</strong>");
        }
        if (is_subaccount && key == "email" && has_webmail)
            links.push_back({{"url", login_url(Orvane::Login::Url::SERVICE_WEBMAIL)}, {"label", lt("Log in to webmail")},
                             {"id", "login_webmail"}});
    }
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        Orvane::Locale::Args args{it.value()["services"]};
        it.value()["instructions"] =
            it.key() == "database"
                ? lt("Update the password in the applications that connect to [list_and,_1].", args)
                : lt("Use the new password to log in to [list_and,_1].", args);
    }
    render_standard_headers();
    json vars = page(type + SUFFIX_SUCCESS,
                     enc(type == INVITE_ENTRY_POINT ? lt("The password is set. You can log in now.")
                                                    : lt("The password was changed.")),
                     STYLE_SUCCESS, "password_changed");
    vars["user"] = name;
    vars["is_subaccount"] = is_subaccount ? 1 : 0;
    vars["services"] = keys;
    vars["service_names"] = names;
    vars["next_steps"] = groups;
    vars["login_links"] = links;
    vars["type"] = type;
    if (render_template(vars)) return;
    render_legacy_document(DOC_SUCCESS, {{USER_PLACEHOLDER, enc(user)}});
    closing();
}

}  // namespace base::acctrevive
