/*
 * Opens a privileges store for a domain through the factories of the component registered under
 * MODULE; the caller owns the returned store.
 */
#include "Orvane/Email/PrivsStore.hpp"

#include "Orvane/Registry.hpp"

namespace Orvane::Email {

std::unique_ptr<PrivsStore> PrivsStore::open_writer(const std::string& domain) {
    return Registry::provided<Interface>(MODULE).open_writer(domain);
}

std::unique_ptr<PrivsStore> PrivsStore::open_reader(const std::string& domain) {
    return Registry::provided<Interface>(MODULE).open_reader(domain);
}

}  // namespace Orvane::Email
