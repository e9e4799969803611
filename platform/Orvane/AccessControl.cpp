#include "platform/Orvane/AccessControl.hpp"

#include "Orvane/AcctUtils/Owner.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Security/Authz.hpp"

namespace Orvane::AccessControl {

bool user_has_access_to_account(const std::string& user, const std::string& account) {
    if (user.empty() || account.empty()) return false;
    if (user == account) return true;
    try {
        const auto owner = AcctUtils::Owner::getowner(account);
        return owner && *owner == user;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {
const bool registered =
    Registry::add({ACCESS_CONTROL_MODULE, {}, {}, AccessControlInterface{&user_has_access_to_account}});
}  // namespace

}  // namespace Orvane::AccessControl
