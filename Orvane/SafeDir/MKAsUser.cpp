/*
 * Calls safemkdir directly unless the effective user is root; for root, do_as_user carries the
 * count back as a value, and a missing or non-integer answer becomes 0.
 */
#include "Orvane/SafeDir/MKAsUser.hpp"

#include <unistd.h>

#include "Orvane/AccessIds.hpp"
#include "Orvane/SafeDir/MK.hpp"

namespace Orvane::SafeDir::MKAsUser {

int safemkdir_as_user(const std::string& user, const std::string& path, std::optional<mode_t> mode) {
    if (::geteuid() != 0) return MK::safemkdir(path, mode);
    const auto r = AccessIds::do_as_user(user, [&]() -> AccessIds::Values { return {MK::safemkdir(path, mode)}; });
    return r && r->is_number_integer() ? r->get<int>() : 0;
}

}  // namespace Orvane::SafeDir::MKAsUser
