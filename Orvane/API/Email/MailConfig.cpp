// The alias store of one of the account's domains, as the routing calls
// open it.
#include <algorithm>

#include "Orvane/API/Email.hpp"
#include "Orvane/API/Email/Outside.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Validate/Domain.hpp"
#include "Orvane/Validate/Domain/Normalize.hpp"
#include "Orvane/Validate/Errors.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::API::Email {

std::unique_ptr<Outside::AliasStore> _get_mailconfig(std::string_view domain_arg, bool for_writing) {
    std::string domain = Validate::Domain::Normalize::normalize(domain_arg);
    if (domain.empty()) domain = Value::to_text(ovdata().value("DOMAIN", json()));
    Validate::Domain::valid_domainname_for_customer_or_die(domain);
    // The name alone is not enough: the domain must be one of this account's.
    if (!is_account_domain(domain)) {
        throw Validate::DomainNotAllowed({{"domain", domain}, {"reason", "The domain does not belong to this account."}});
    }
    return Outside::get().open_aliases(domain, for_writing);
}

}  // namespace Orvane::API::Email
