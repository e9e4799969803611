/*
 * Passes each disk-use call on to the component registered under MODULE, with arguments and result
 * unchanged.
 */
#include "Orvane/Email/DiskUsage.hpp"

#include "Orvane/Registry.hpp"

namespace Orvane::Email::DiskUsage {

namespace {
// The component is looked up anew at each call, and no reference to it is kept here.
const Interface& component() { return Registry::provided<Interface>(MODULE); }
}  // namespace

std::int64_t get_disk_used(const std::string& login, const std::string& domain) {
    return component().get_disk_used(login, domain);
}
nlohmann::json get_email_account_disk_usage_file_info(const std::string& address) {
    return component().get_email_account_disk_usage_file_info(address);
}
std::int64_t get_usage_from_file_info(const nlohmann::json& info) {
    return component().get_usage_from_file_info(info);
}

}  // namespace Orvane::Email::DiskUsage
