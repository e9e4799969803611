#include "Orvane/AcctUtils/Suspended.hpp"

#include <sys/stat.h>

#include <string>

#include "Orvane/AcctUtils/Files.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Validate/Username.hpp"

namespace Orvane::AcctUtils::Suspended {

bool is_suspended(std::string_view account) {
    if (!Validate::Username::is_valid_system_username(account)) return false;
    struct stat st {};
    std::string marker = Paths::resolve(std::string(Files::SUSPENDED_DIR) + "/" + std::string(account));
    return ::lstat(marker.c_str(), &st) == 0;
}

}  // namespace Orvane::AcctUtils::Suspended
