// Orvane::FtpUtils::Server: which FTP server the panel runs and what it
// supports.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace Orvane::FtpUtils::Server {

inline constexpr const char* DEFAULT_SERVER_TYPE = "pure-ftpd";

// The setting "ftpserver" when it is "proftpd", "pure-ftpd" or "disabled",
// else DEFAULT_SERVER_TYPE; kept for the process. Never throws.
std::string determine_server_type();

// {"name": daemon ("" when disabled), "enabled": 1 or 0, "supports": map}.
nlohmann::json ftp_daemon_info();

int using_pureftpd();
int using_proftpd();

// Forgets nothing (the type is kept for the process); gives no value.
std::optional<int> _clear_cache();

}  // namespace Orvane::FtpUtils::Server
