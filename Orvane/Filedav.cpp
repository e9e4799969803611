/*
 * Forwards the account calls to the registered component and builds the path of the password file.
 */
#include "Orvane/Filedav.hpp"

#include "Orvane/Paths.hpp"
#include "Orvane/Registry.hpp"

namespace Orvane::Filedav {

namespace {
const Interface& component() { return Registry::provided<Interface>("Orvane::Filedav"); }
}  // namespace

json api2_addfiledav(const json& args) { return component().api2_addfiledav(args); }
json api2_set_digest_auth(const json& args) { return component().api2_set_digest_auth(args); }
json api2_listfiledavs(const json& args) { return component().api2_listfiledavs(args); }

std::string password_file(std::string_view home) {
    // Trailing slashes go before the path is resolved: "/home/u//" becomes "/home/u", while "/"
    // stays as it is.
    std::string h(home);
    while (h.size() > 1 && h.back() == '/') h.pop_back();
    return Paths::resolve(h) + "/" + std::string(PASSWD_FILE);
}

}  // namespace Orvane::Filedav
