// The page's log lines: outside text is escaped, and no password, code or
// token is ever written.
#pragma once

#include <string>

namespace base::acctrevive {

// `text` with control characters and backslashes as \xNN, cut at 200 bytes.
std::string log_text(const std::string& text);
void log_info(const std::string& line);
void log_warn(const std::string& line);
// The client's address (Orvane::IP::Remote::get_current_remote_ip).
std::string remote_addr();

}  // namespace base::acctrevive
