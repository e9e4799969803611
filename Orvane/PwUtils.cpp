#include "Orvane/PwUtils.hpp"

#include <string>

#include "Orvane/PwCache.hpp"
#include "Orvane/Validate/Errors.hpp"

namespace Orvane::PwUtils {

uid_t normalize_to_uid(std::string_view user_or_uid) {
    if (user_or_uid.empty()) throw Exception::Empty({{"name", std::string("user")}});
    if (PwCache::is_uid_text(user_or_uid)) return static_cast<uid_t>(std::stoul(std::string(user_or_uid)));
    auto uid = PwCache::getpwnam_uid(user_or_uid);
    if (!uid) throw Validate::UserNotFound({{"user", std::string(user_or_uid)}});
    return *uid;
}

}  // namespace Orvane::PwUtils
