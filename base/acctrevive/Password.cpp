// Setting the password: panel accounts, sub-accounts and team users; the
// password-changed notice.
#include <algorithm>

#include "Orvane/AccessIds.hpp"
#include "Orvane/App.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Locale.hpp"
#include "Orvane/PasswdStrength/Check.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Value.hpp"
#include "base/acctrevive/Log.hpp"
#include "base/acctrevive/acctrevive.hpp"
#include "platform/Orvane/Bulwark/Admin/Utils.hpp"
#include "platform/Orvane/ChangePasswd.hpp"

namespace base::acctrevive {

namespace {

// The strength rules' application names of the two account kinds.
constexpr const char* PANEL_STRENGTH_APP = "passwd";
constexpr const char* SUBACCOUNT_STRENGTH_APP = "virtual";

std::string lt(Orvane::Locale::Phrase phrase, const Orvane::Locale::Args& args = {}) {
    return Orvane::Locale::lh()->maketext(phrase, args);
}

std::vector<std::string> enabled_services(const json& services) {
    std::vector<std::string> names;
    if (!services.is_object()) return names;
    for (auto it = services.begin(); it != services.end(); ++it)
        if (it.value().is_object() && it.value().contains("enabled") && Orvane::Value::is_true(it.value()["enabled"]))
            names.push_back(it.key());
    std::sort(names.begin(), names.end());
    return names;
}

// (team user or local part, domain) of "name@domain[@rest]".
std::pair<std::string, std::string> split_team_name(const std::string& user) {
    const auto at = user.find('@');
    if (at == std::string::npos) return {user, ""};
    const auto at2 = user.find('@', at + 1);
    return {user.substr(0, at), user.substr(at + 1, at2 == std::string::npos ? std::string::npos : at2 - at - 1)};
}

}  // namespace

int required_strength(bool subaccount) {
    return Orvane::PasswdStrength::Check::get_required_strength(subaccount ? SUBACCOUNT_STRENGTH_APP
                                                                           : PANEL_STRENGTH_APP);
}

bool password_is_strong_enough(const std::string& password, bool subaccount, int& required) {
    required = required_strength(subaccount);
    return Orvane::PasswdStrength::Check::check_password_strength(
        password, subaccount ? SUBACCOUNT_STRENGTH_APP : PANEL_STRENGTH_APP);
}

Change set_password(const std::string& user, const std::string& password) {
    Change c;
    Orvane::ChangePasswd::Answer answer;
    try {
        const auto& service = Orvane::Registry::provided<Orvane::ChangePasswd::Interface>("Orvane::ChangePasswd");
        answer = service.change_password({.newpass = password,
                                          .user = user,
                                          .optional_services = {"postgres"},
                                          .ip = remote_addr(),
                                          .initiator = user,
                                          .origin = Orvane::App::appname});
    } catch (const std::exception& e) {
        answer.result = false;
        answer.message = Orvane::Exception::get_string(e);
    }
    try {
        const auto& bulwark =
            Orvane::Registry::provided<Orvane::Bulwark::Admin::Utils::Interface>("Orvane::Bulwark::Admin::Utils");
        bulwark.clear_bad_logins_and_temp_bans_for_user(user);
    } catch (const std::exception& e) {
        log_warn("The brute-force blocks of “" + log_text(user) +
                 "” could not be cleared: " + log_text(Orvane::Exception::get_string(e)));
    }
    c.status = answer.result;
    c.reason = answer.result ? answer.rawout : answer.message;
    if (c.status) c.services = {"orvane"};
    return c;
}

SubChange _update_sub_account_password(const std::string& owner, const std::string& local, const std::string& domain,
                                       const std::string& password) {
    SubChange r;
    try {
        if (owner.empty()) throw Orvane::Exception::Error::raw<Orvane::Exception::Generic>("The account has no owner.");
        Orvane::AccessIds::Code code = [owner, local, domain, password]() -> Orvane::AccessIds::Values {
            const auto& h = Hooks::get();
            h.initcp(owner);
            return {h.edit_subaccount_password(owner, local, domain, password).services};
        };
        const auto services = Orvane::AccessIds::do_as_user_with_exception({owner, code});
        r.status = true;
        r.services = services && services->is_object() ? *services : json::object();
        r.reason = lt("The password of “[_1]” was changed.", {local + "@" + domain});
    } catch (const std::exception& e) {
        r.status = false;
        r.reason = lt("The password could not be changed: [_1]", {Orvane::Exception::get_string(e)});
        r.services = json::object();
    }
    return r;
}

Change set_subaccount_password(const std::string& owner, const std::string& domain, const std::string& user,
                               const std::string& password) {
    (void)domain;
    const auto at = user.find('@');
    const std::string local = user.substr(0, at);
    const std::string domain_part = at == std::string::npos ? std::string() : user.substr(at + 1);
    const SubChange sub = _update_sub_account_password(owner, local, domain_part, password);
    Change c{sub.status, sub.reason, {}};
    if (c.status) {
        c.services.push_back("subaccount");
        for (auto& s : enabled_services(sub.services)) c.services.push_back(s);
        send_reset_notification(user, owner, domain_part, true, c.services);
    }
    return c;
}

Change set_team_user_password(const std::string& owner, const std::string& domain, const std::string& user,
                              const std::string& password) {
    (void)domain;
    const auto [team_user, domain_part] = split_team_name(user);
    Change c;
    try {
        Hooks::get().set_team_password(owner, team_user, password);
        Hooks::get().get_team_user(owner, team_user);
    } catch (const std::exception& e) {
        c.reason = lt("The password could not be changed: [_1]", {Orvane::Exception::get_string(e)});
        c.services = {"orvane"};
        return c;
    }
    const SubChange sub = _update_sub_account_password(owner, team_user, domain_part, password);
    c.status = sub.status;
    c.reason = sub.reason;
    c.services = {"orvane"};
    if (c.status) {
        for (auto& s : enabled_services(sub.services)) c.services.push_back(s);
        send_reset_notification(user, owner, domain_part, false, c.services);
    } else {
        log_warn("The team password of “" + log_text(user) +
                 "” was changed, but its sub-account could not be: " + log_text(sub.reason));
    }
    return c;
}

bool send_reset_notification(const std::string& user, const std::string& ovuser, const std::string& domain,
                             bool is_subaccount, const std::vector<std::string>& services) {
    const json args = json::array({
        json::array({"username", ovuser}),
        json::array({"to_user", user}),
        json::array({"user", user}),
        json::array({"domain", domain}),
        json::array({"notify_user", user == SUPERUSER ? 0 : 1}),
        json::array({"services", services}),
        json::array({"origin", Orvane::App::appname}),
        json::array({"source_ip_address", remote_addr()}),
        json::array({"subaccount", is_subaccount ? json(user) : json()}),
        json::array({"is_subaccount", is_subaccount ? 1 : 0}),
        json::array({"is_virtual", user.find('@') != std::string::npos ? 1 : 0}),
    });
    try {
        Hooks::get().notification_class("AccountRecovery::PasswordChanged", "AccountRecovery::PasswordChanged", args);
    } catch (const std::exception& e) {
        log_warn("The password-changed notice could not be queued: " + log_text(Orvane::Exception::get_string(e)));
    }
    return true;
}

}  // namespace base::acctrevive
