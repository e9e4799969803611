/*
 * Passes the call to whichever component is registered under MODULE.
 */
#include "Orvane/UserDatastore.hpp"

#include "Orvane/Registry.hpp"

namespace Orvane::UserDatastore {

std::string get_path(const std::string& user) { return Registry::provided<Interface>(MODULE).get_path(user); }

}  // namespace Orvane::UserDatastore
