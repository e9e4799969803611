#include "base/acctrevive/Log.hpp"

#include <cstdio>

#include "Orvane/IP/Remote.hpp"
#include "Orvane/Logger.hpp"

namespace base::acctrevive {

std::string log_text(const std::string& text) {
    std::string out;
    for (unsigned char c : text.substr(0, 200)) {
        if (c < 0x20 || c == 0x7f || c == '\\') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void log_info(const std::string& line) { Orvane::Logger::create()->info(line); }
void log_warn(const std::string& line) { Orvane::Logger::create()->warn(line); }
std::string remote_addr() { return Orvane::IP::Remote::get_current_remote_ip(); }

}  // namespace base::acctrevive
