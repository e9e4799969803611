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
#include "Orvane/Notify.hpp"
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

// A session file: "token\ttime\n" and the data map as JSON.
class FileSession : public Session {
public:
    FileSession(std::string path, long max_age) : path_(std::move(path)), max_age_(max_age) {
        if (path_refused(path_))
            throw Orvane::Exception::Error::raw<Orvane::Exception::InvalidParameter>(
                "The session path is refused.");
        new_cookie();
    }
    json& data() override {
        load_if_needed();
        return data_;
    }
    void set_data(json d) override {
        load_if_needed();
        data_ = std::move(d);
    }
    bool save_session() override {
        if (path_refused(path_)) return false;
        write_nofollow(path_, token_ + "\t" + std::to_string(std::time(nullptr)) + "\n" + data_.dump());
        return true;
    }
    void unlink() override { ::unlink(path_.c_str()); }
    std::string new_cookie() override { return token_ = random_text(16, ""); }
    std::string cookie() override {
        load_if_needed();
        return token_;
    }
    bool is_token_mismatched(const std::string& cookie) override {
        load();
        return token_.empty() || cookie.empty() || token_.size() != cookie.size() ||
               CRYPTO_memcmp(token_.data(), cookie.data(), cookie.size()) != 0;
    }

private:
    void load_if_needed() {
        if (!loaded_) load();
    }
    void load() {
        loaded_ = true;
        struct stat st {};
        if (path_refused(path_) || lstat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
        auto text = read_nofollow(path_);
        if (!text) return;
        const auto nl = text->find('\n');
        const std::string first = text->substr(0, nl);
        const std::string rest = nl == std::string::npos ? "" : text->substr(nl + 1);
        const auto tab = first.find('\t');
        const std::string token = first.substr(0, tab);
        const std::string when = tab == std::string::npos ? "" : first.substr(tab + 1, first.find('\t', tab + 1) - tab - 1);
        if (!when.empty() && max_age_ > 0 && std::time(nullptr) - std::atol(when.c_str()) > max_age_) {
            ::unlink(path_.c_str());
            return;
        }
        token_ = token;
        json parsed = json::parse(rest, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) {
            ::unlink(path_.c_str());
            return;
        }
        data_ = std::move(parsed);
    }

    std::string path_;
    long max_age_;
    bool loaded_ = false;
    std::string token_;
    json data_ = json::object();
};

// "time=count" under an exclusive lock; the window slides with each attempt.
bool count_attempt(const std::string& path, int retries, int window) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw Orvane::Exception::Error::raw<Orvane::Exception::Generic>("The attempt counter cannot be opened.");
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    std::string text;
    char buf[128];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    long long then = 0, count = 0;
    if (auto eq = text.find('='); eq != std::string::npos) {
        then = std::atoll(text.substr(0, eq).c_str());
        count = std::atoll(text.substr(eq + 1).c_str());
    }
    const long long now = std::time(nullptr);
    if (then + window < now) count = 0;
    if (then > now) then = now;
    ++count;
    const std::string out = std::to_string(now) + "=" + std::to_string(count);
    if (ftruncate(fd, 0) != 0 || pwrite(fd, out.data(), out.size(), 0) != static_cast<ssize_t>(out.size())) {
        close(fd);
        throw Orvane::Exception::Error::raw<Orvane::Exception::Generic>("The attempt counter cannot be saved.");
    }
    close(fd);
    return then + window > now && count > retries;
}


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

[[noreturn]] void not_loaded(const char* module) {
    throw Orvane::Exception::ModuleLoadError({{"module", std::string(module)}, {"error", "It is not installed."}});
}

}  // namespace

Hooks defaults() {
    Hooks h;
    h.open_session = [](const std::string& path, long max_age) -> std::unique_ptr<Session> {
        return std::make_unique<FileSession>(path, max_age);
    };
    h.is_flooding = count_attempt;
    h.getranddata = random_text;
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
    h.is_https = [] {
        const char* v = std::getenv("HTTPS");
        return v != nullptr && std::string_view(v) == "on";
    };
    h.password_strength = [](const std::string&) { return 100; };
    h.required_strength = [](const std::string&) { return 0; };
    h.initcp = [](const std::string&) {};
    // Without a sub-account store there are no sub-accounts.
    h.subaccount_guid = [](const std::string&, const std::string&, const std::string&) { return std::string(); };
    h.edit_subaccount_password = [](const std::string&, const std::string&, const std::string&,
                                    const std::string&) -> SubaccountEdit { not_loaded("Orvane::UserManager"); };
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
