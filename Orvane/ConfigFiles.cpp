#include "Orvane/ConfigFiles.hpp"

#include "Orvane/Paths.hpp"
#include "Orvane/Validate/FilesystemNodeName.hpp"

namespace Orvane::ConfigFiles {

std::string orvane_config_file_path() { return Paths::resolve(orvane_config_file); }
std::string orvane_config_cache_file_path() { return Paths::resolve(orvane_config_cache_file); }
std::string orvane_users_path() { return Paths::resolve(orvane_users); }
std::string orvane_users_cache_path() { return Paths::resolve(orvane_users_cache); }

bool is_safe_user_file_name(std::string_view user) noexcept {
    return Validate::FilesystemNodeName::is_valid(user) && user.front() != '.';
}

std::optional<std::string> orvane_user_file(std::string_view user) {
    if (!is_safe_user_file_name(user)) return std::nullopt;
    return orvane_users_path() + "/" + std::string(user);
}

std::optional<std::string> orvane_user_cache_file(std::string_view user) {
    if (!is_safe_user_file_name(user)) return std::nullopt;
    return orvane_users_cache_path() + "/" + std::string(user);
}

}  // namespace Orvane::ConfigFiles
