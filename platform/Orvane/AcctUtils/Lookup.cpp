#include "platform/Orvane/AcctUtils/Lookup.hpp"

#include "Orvane/AcctUtils/DomainOwner/Tiny.hpp"
#include "Orvane/AcctUtils/Hooks.hpp"

namespace Orvane::AcctUtils::Lookup {

std::string get_system_user(std::string_view name) {
    auto at = name.find('@');
    if (at == std::string_view::npos) return "";
    DomainOwner::Tiny::Options o;
    o.default_owner = "";
    try {
        return DomainOwner::Tiny::getdomainowner(name.substr(at + 1), o);
    } catch (...) {
        return "";
    }
}

void install() {
    Hooks::Hooks h;
    h.get_system_user = [](const std::string& n) { return get_system_user(n); };
    Hooks::set(h);
}

}  // namespace Orvane::AcctUtils::Lookup
