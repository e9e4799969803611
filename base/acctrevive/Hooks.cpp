#include "base/acctrevive/Hooks.hpp"

#include <openssl/crypto.h>

#include "Orvane/ContactInfo/Challenge.hpp"
#include "Orvane/ContactInfo/Challenge/Obscure.hpp"
#include "Orvane/ContactInfo/Challenge/Salt.hpp"
#include "Orvane/AcctUtils/DomainOwner/Tiny.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/AccessIds.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Notify.hpp"
#include "Orvane/Orvane.hpp"
#include "Orvane/PageRequest.hpp"
#include "Orvane/Rand/Get.hpp"
#include "Orvane/Security/FloodLimiter.hpp"
#include "Orvane/UserManager.hpp"
#include "Orvane/UserManager/Storage.hpp"
#include "Orvane/Team/Config.hpp"

namespace base::acctrevive::Hooks {

namespace {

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
    take(c.initcp, h.initcp);
    take(c.subaccount_guid, h.subaccount_guid);
    take(c.edit_subaccount_password, h.edit_subaccount_password);
    take(c.get_team_user, h.get_team_user);
    take(c.set_team_password, h.set_team_password);
    take(c.notification_class, h.notification_class);
    return c;
}

void reset() { current() = defaults(); }

}  // namespace base::acctrevive::Hooks
