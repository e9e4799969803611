// Orvane::Email::DiskUsage: what the library needs from the installation's
// mailbox disk-use component.
//
// The component registers under MODULE. Disk use is told by a mailbox's
// usage file (the Maildir++ "maildirsize"): its modification time says how
// fresh the figure is.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Orvane::Email::DiskUsage {

inline constexpr std::string_view MODULE = "Orvane::Email::DiskUsage";

struct Interface {
    // Bytes in use by login@domain of the current account (0 when unknown).
    std::function<std::int64_t(const std::string& login, const std::string& domain)> get_disk_used;
    // {"mtime": seconds, "path": file} of the address's usage file, or null
    // when it has none.
    std::function<nlohmann::json(const std::string& address)> get_email_account_disk_usage_file_info;
    // Bytes in use according to such a map.
    std::function<std::int64_t(const nlohmann::json& info)> get_usage_from_file_info;
};

// The registered component's functions; throw as it, and
// Exception::ModuleLoadError when none is registered.
std::int64_t get_disk_used(const std::string& login, const std::string& domain);
nlohmann::json get_email_account_disk_usage_file_info(const std::string& address);
std::int64_t get_usage_from_file_info(const nlohmann::json& info);

}  // namespace Orvane::Email::DiskUsage
