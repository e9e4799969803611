#include "Orvane/AccessIds/ReducedPrivileges.hpp"

#include "Orvane/Registry.hpp"

namespace Orvane::AccessIds::ReducedPrivileges {

bool privileges_reduced() noexcept {
    try {
        if (!Registry::find(MODULE)) return false;
        const auto& rp = Registry::provided<Interface>(MODULE);
        return rp.privileges_reduced && rp.privileges_reduced();
    } catch (...) {
        return false;
    }
}

}  // namespace Orvane::AccessIds::ReducedPrivileges
