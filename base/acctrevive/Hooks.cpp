#include "base/acctrevive/Hooks.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <stdexcept>

#include <openssl/crypto.h>

#include "Orvane/ContactInfo/Challenge.hpp"
#include "Orvane/ContactInfo/Challenge/Obscure.hpp"
#include "Orvane/ContactInfo/Challenge/Salt.hpp"
#include "Orvane/AcctUtils/DomainOwner/Tiny.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Locale.hpp"
#include "Orvane/AccessIds.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/HTTP.hpp"
#include "Orvane/Notify.hpp"
#include "Orvane/Orvane.hpp"
#include "Orvane/PageRequest.hpp"
#include "Orvane/PasswdStrength/Check.hpp"
#include "Orvane/Rand/Get.hpp"
#include "Orvane/Security/FloodLimiter.hpp"
#include "Orvane/UserManager.hpp"
#include "Orvane/UserManager/Storage.hpp"
#include "Orvane/Team/Config.hpp"
#include "Orvane/Paths.hpp"
#include "tt2/Engine.hpp"

namespace base::acctrevive::Hooks {

namespace {

// Digits, then letters: the characters of tokens when none are named.
constexpr std::string_view TOKEN_CHARS = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

std::string random_text(std::size_t length, const std::string& chars) {
    const std::string_view set = chars.empty() ? TOKEN_CHARS : std::string_view(chars);
    // The largest multiple of the set's size below 256: bytes above it are
    // drawn again, so every character is equally likely.
    const unsigned limit = 256 - (256 % set.size());
    std::string out;
    unsigned char buf[64];
    while (out.size() < length) {
        ssize_t n = getrandom(buf, sizeof buf, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Orvane::Exception::Error::raw<Orvane::Exception::Generic>("The system has no random source.");
        }
        for (ssize_t i = 0; i < n && out.size() < length; ++i)
            if (buf[i] < limit) out += set[buf[i] % set.size()];
    }
    return out;
}

bool path_refused(const std::string& path) {
    struct stat st {};
    return path.empty() || path.find("..") != std::string::npos ||
           (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
}

std::optional<std::string> read_nofollow(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
}

bool write_nofollow(const std::string& path, const std::string& text) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    return done == text.size();
}

// The page session of Orvane::PageRequest behind the page's interface.
class PageSession : public Session {
public:
    PageSession(const std::string& path, long max_age)
        : request_({.path = path, .max_age = static_cast<double>(max_age)}) {}
    json& data() override { return request_.data(); }
    void set_data(json d) override { request_.data(std::move(d)); }
    bool save_session() override { return request_.save_session() == 1; }
    void unlink() override { request_.unlink(); }
    std::string new_cookie() override { return request_.new_cookie(); }
    std::string cookie() override { return request_.cookie(); }
    bool is_token_mismatched(const std::string& cookie) override { return request_.is_token_mismatched(cookie) != 0; }

private:
    Orvane::PageRequest request_;
};

// The locale handle as a template object: locale.maketext(phrase, args...).
class LocaleObject : public tt2::Object {
public:
    std::optional<tt2::Value> call(std::string_view name, const tt2::List& args) override {
        if ((name != "maketext" && name != "makevar") || args.empty()) return std::nullopt;
        const std::string phrase = args[0].text();
        Orvane::Locale::Args margs;
        for (std::size_t i = 1; i < args.size(); ++i) margs.push_back(args[i].to_json());
        return tt2::Value(Orvane::Locale::lh()->maketext(Orvane::Locale::Phrase::trusted(phrase), margs));
    }
};

Rendered render_tt2(const std::string& include_path, const std::string& file, const json& vars) {
    tt2::Engine engine({.include_path = {include_path}});
    tt2::Hash hash;
    for (auto it = vars.begin(); it != vars.end(); ++it) hash[it.key()] = tt2::Value::from_json(it.value());
    hash["locale"] = tt2::Value(tt2::ObjectPtr(std::make_shared<LocaleObject>()));
    Rendered r;
    auto result = engine.process(file, hash, r.output);
    r.ok = static_cast<bool>(result);
    if (!r.ok) r.error = result.error ? result.error->message() : "unknown error";
    return r;
}

std::optional<std::string> theme_file(const std::string& docname, const std::string& docext,
                                      const std::string& docroot, const std::string& appname,
                                      const std::string& logintheme) {
    for (const auto* part : {&docname, &docext, &appname, &logintheme})
        if (part->find('/') != std::string::npos || part->find("..") != std::string::npos) return std::nullopt;
    const std::string ext = "." + docext;
    const std::string base = docroot + "/" + LOGIN_THEME_DIR + "/";
    std::vector<std::string> candidates;
    if (!appname.empty()) candidates.push_back(base + logintheme + "/" + docname + "-" + appname + ext);
    candidates.push_back(base + logintheme + "/" + docname + ext);
    if (!appname.empty()) candidates.push_back(base + docname + "-" + appname + ext);
    candidates.push_back(base + docname + ext);
    for (const auto& c : candidates) {
        struct stat st {};
        if (stat(c.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return c;
    }
    return std::nullopt;
}

// A team user's contact address from the owner's team configuration; ""
// when there is none.
std::string team_contact_address(const std::string& user) {
    try {
        const auto at = user.find('@');
        const std::string domain = user.substr(at + 1, user.find('@', at + 1) - at - 1);
        const std::string owner = Orvane::AcctUtils::DomainOwner::Tiny::getdomainowner(domain, {.default_owner = std::string()});
        if (owner.empty()) return {};
        const json u = Orvane::Team::Config(owner).get_team_user(user.substr(0, at));
        return u.contains("contact_email") && u["contact_email"].is_string() ? u["contact_email"].get<std::string>() : "";
    } catch (const std::exception&) {
        return {};
    }
}


}  // namespace

Hooks defaults() {
    Hooks h;
    h.open_session = [](const std::string& path, long max_age) -> std::unique_ptr<Session> {
        return std::make_unique<PageSession>(path, max_age);
    };
    h.is_flooding = [](const std::string& path, int retries, int window) {
        return Orvane::Security::FloodLimiter::is_flooding({.path = path, .retries = retries, .window = window}) == 1;
    };
    h.getranddata = [](std::size_t length, const std::string& chars) {
        return chars.empty() ? Orvane::Rand::Get::getranddata(length) : Orvane::Rand::Get::getranddata(length, chars);
    };
    h.get_salt = [] { return Orvane::ContactInfo::Challenge::Salt::get_salt(); };
    h.make_challenge = [](const std::string& user, bool team_user) {
        Challenge c;
        // Team users' addresses live in their owner's team configuration.
        if (team_user && user.find('@') != std::string::npos) {
            const std::string address = team_contact_address(user);
            if (!address.empty()) {
                c.fake = false;
                c.obscured = Orvane::ContactInfo::Challenge::Obscure::Email::obscure(address);
                c.verify = [address](const std::string& answer) {
                    return answer.size() == address.size() &&
                           CRYPTO_memcmp(answer.data(), address.data(), address.size()) == 0;
                };
                return c;
            }
        }
        auto challenge = std::make_shared<Orvane::ContactInfo::Challenge::Challenge>(
            Orvane::ContactInfo::Challenge::Challenge::Options{
                .user = user, .contact_type = std::string(Orvane::ContactInfo::Challenge::EMAIL_TYPE), .include_fake = true});
        c.obscured = challenge->get_obscured_contact();
        c.fake = challenge->_lookup_contact().is_fake() != 0;
        c.verify = [challenge](const std::string& answer) { return challenge->verify(answer) == 1; };
        return c;
    };
    h.render_template = render_tt2;
    h.getloginfile = theme_file;
    h.get_login_theme = [] { return std::string(DEFAULT_LOGIN_THEME); };
    h.calculate_magic_url = [](const std::string& path) { return path; };
    h.is_https = [] { return Orvane::HTTP::is_https(); };
    h.password_strength = [](const std::string& password) {
        return Orvane::PasswdStrength::Check::get_password_strength(password);
    };
    h.required_strength = [](const std::string& app) { return Orvane::PasswdStrength::Check::get_required_strength(app); };
    h.initcp = [](const std::string& owner) { Orvane::initcp(owner); };
    // The store is read as its owner; a lookup that fails counts as no record,
    // so a hosted domain's unknown name walks the same road as any other.
    h.subaccount_guid = [](const std::string& owner, const std::string& local, const std::string& domain) {
        try {
            Orvane::AccessIds::Code code = [local, domain]() -> Orvane::AccessIds::Values {
                const auto record =
                    Orvane::UserManager::Storage::lookup_user(json{{"username", local}, {"domain", domain}});
                return {json(record ? record->guid() : std::string())};
            };
            const auto guid = Orvane::AccessIds::do_as_user_with_exception({owner, code});
            return guid && guid->is_string() ? guid->get<std::string>() : std::string();
        } catch (const std::exception& e) {
            Orvane::Debug::log_warn("The sub-account lookup failed: " + Orvane::Exception::get_string(e));
            return std::string();
        }
    };
    h.edit_subaccount_password = [](const std::string&, const std::string& local, const std::string& domain,
                                    const std::string& password) {
        const auto record = Orvane::UserManager::edit_user(json{{"username", local},
                                                               {"domain", domain},
                                                               {"password", password},
                                                               {"has_invite", 0},
                                                               {"invite_expiration", nullptr}});
        SubaccountEdit e;
        if (record) e.services = record->services();
        return e;
    };
    h.get_team_user = [](const std::string& owner, const std::string& team_user) -> std::optional<json> {
        try {
            return Orvane::Team::Config(owner).get_team_user(team_user);
        } catch (const Orvane::Team::Config::NotFound&) {
            return std::nullopt;
        }
    };
    h.set_team_password = [](const std::string& owner, const std::string& team_user, const std::string& password) {
        Orvane::Team::Config(owner).set_password(team_user, password);
    };
    h.check_feature_for_user = [](const std::string&, const std::string&) { return true; };
    h.notification_class = [](const std::string& cls, const std::string& application, const json& args) {
        Orvane::Notification n;
        n.class_name = cls;
        n.application = application;
        for (const auto& pair : args) n.constructor_args.emplace_back(pair.at(0).get<std::string>(), pair.at(1));
        Orvane::Notify::notification_class(n);
    };
    return h;
}

namespace {
Hooks& current() {
    static Hooks hooks = defaults();
    return hooks;
}
template <class F>
void take(F& into, const F& from) {
    if (from) into = from;
}
}  // namespace

const Hooks& get() { return current(); }

const Hooks& set(const Hooks& h) {
    Hooks& c = current();
    take(c.open_session, h.open_session);
    take(c.is_flooding, h.is_flooding);
    take(c.getranddata, h.getranddata);
    take(c.get_salt, h.get_salt);
    take(c.make_challenge, h.make_challenge);
    take(c.render_template, h.render_template);
    take(c.getloginfile, h.getloginfile);
    take(c.get_login_theme, h.get_login_theme);
    take(c.calculate_magic_url, h.calculate_magic_url);
    take(c.is_https, h.is_https);
    take(c.password_strength, h.password_strength);
    take(c.required_strength, h.required_strength);
    take(c.initcp, h.initcp);
    take(c.subaccount_guid, h.subaccount_guid);
    take(c.edit_subaccount_password, h.edit_subaccount_password);
    take(c.get_team_user, h.get_team_user);
    take(c.set_team_password, h.set_team_password);
    take(c.check_feature_for_user, h.check_feature_for_user);
    take(c.notification_class, h.notification_class);
    return c;
}

void reset() { current() = defaults(); }

}  // namespace base::acctrevive::Hooks
