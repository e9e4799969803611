/*
 * Checks to run before contact information is read or saved; each returns quietly or throws, so a
 * caller can simply run them in a row. validate_account_or_die sends a name to one of three
 * identity checks, and the remaining checks stand alone. The current account, the authenticated
 * user and demo mode come from the shared Hooks, while the team owner is taken from the
 * environment first.
 */
#include "Orvane/CustInfo/Validate.hpp"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "Orvane/CustInfo/Hooks.hpp"
#include "Orvane/CustInfo/Model.hpp"
#include "Orvane/CustInfo/Util.hpp"
#include "Orvane/Email/Exists.hpp"
#include "Orvane/Team/Config.hpp"

namespace Orvane::CustInfo::Validate {
namespace {

[[noreturn]] void invalid_user(std::string_view user) {
    throw InvalidUser("The user “[_1]” is not valid.", {std::string(user)}, {{"user", std::string(user)}});
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

void validate_account_or_die(std::string_view username, bool is_virtual, std::string_view account) {
    if (!is_virtual && username.find('@') != std::string_view::npos) return validate_team_account_or_die(username);
    if (!is_virtual) return validate_orvane_account_or_die(username, account);
    validate_subaccount_or_email_account_or_die(username);
}

void validate_orvane_account_or_die(std::string_view username, std::optional<std::string_view> account) {
    const std::string current_user = account ? "" : Hooks::get().current_user();
    const std::string acct(account ? *account : std::string_view(current_user));
    // An empty account is refused even for an empty username, so two missing names do not count as
    // a match.
    if (acct.empty() || acct != username) invalid_user(username);
}

void validate_subaccount_or_email_account_or_die(std::optional<std::string_view> username) {
    const std::string name(username ? std::string(*username) : Hooks::get().authuser());
    const auto at = name.find('@');
    if (at == std::string::npos) invalid_user(name);
    const std::string local = name.substr(0, at), domain = name.substr(at + 1);
    const auto& lookup = Hooks::get().lookup_user;
    // The hook may be unset, and then the mail account lookup decides alone. One hit is enough.
    if (lookup && lookup(local, domain)) return;
    if (Email::Exists::pop_exists(local, domain)) return;
    invalid_user(name);
}

void validate_team_account_or_die(std::string_view username) {
    std::string owner = env("TEAM_OWNER");
    if (owner.empty()) owner = Hooks::get().current_user();
    // Without an at-sign, find gives npos and substr keeps the whole name. The result is dropped;
    // the call is made for what it throws.
    Team::Config(owner).get_team_user(username.substr(0, username.find('@')));
}

void validate_fields_or_die(const nlohmann::json& named_values) {
    if (!named_values.is_object()) return;
    // This refills the shared table, so a field the server does not offer still counts as known
    // here.
    const auto& all = Model::get_all_possible_contact_fields();
    std::vector<std::string> unknown;
    for (const auto& [name, value] : named_values.items())
        if (!all.contains(name)) unknown.push_back(name);
    if (unknown.empty()) return;
    std::string list;
    for (const auto& n : unknown) list += (list.empty() ? "" : ", ") + n;
    throw Exception::InvalidParameter("The request names [numf,_1] unknown contact fields: [_2]",
                                      {static_cast<long long>(unknown.size()), list},
                                      {{"count", unknown.size()}, {"names", unknown}});
}

void validate_not_demo_mode_or_die() {
    if (Hooks::get().is_demo()) throw DemoMode("This feature is disabled in demo mode.");
}

void validate_not_root_or_die() {
    if (::geteuid() == 0) throw Exception::Generic("This cannot run as the superuser.");
}

}  // namespace Orvane::CustInfo::Validate
