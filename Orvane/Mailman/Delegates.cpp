#include "Orvane/Mailman/Delegates.hpp"

#include <algorithm>

#include "Orvane/Email/PrivsStore.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/App.hpp"
#include "Orvane/Email/Hooks.hpp"
#include "Orvane/Wrap.hpp"

namespace Orvane::Mailman::Delegates {

Answer has_delegated_mailman_lists(std::string_view address) {
    if (address.empty())
        return {0, 0, Exception::localize("Provide the “[_1]” parameter.", {"delegate"})};
    if (address == Email::Hooks::user()) return {1, 0, {}};
    const auto at = address.find('@');
    if (at == address.npos || at + 1 == address.size())
        return {0, 0, Exception::localize("The “[_1]” parameter must be an email address.", {"delegate"})};
    const std::string domain(address.substr(at + 1));
    const std::vector<std::string> domains = Email::Hooks::domains();
    if (std::find(domains.begin(), domains.end(), domain) == domains.end())
        return {0, 0, Exception::localize("The domain “[_1]” does not belong to this account.", {domain})};

    std::unique_ptr<Email::PrivsStore> privs;
    try {
        privs = Email::PrivsStore::open_reader(domain);
    } catch (...) {
    }
    if (!privs) {
        try {
            privs = Email::PrivsStore::open_writer(domain);
        } catch (const std::exception& e) {
            return {0, 0, Exception::get_string(e)};
        }
    }
    if (!privs) return {0, 0, Exception::localize("The system could not read the mail privileges of “[_1]”.", {domain})};
    bool has = false;
    try {
        has = privs->has_delegated_mailman_lists(std::string(address));
    } catch (const std::exception& e) {
        privs->abort();
        return {0, 0, Exception::get_string(e)};
    }
    privs->abort();
    return {1, has ? 1 : 0, {}};
}

}  // namespace Orvane::Mailman::Delegates
