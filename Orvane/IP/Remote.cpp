#include "Orvane/IP/Remote.hpp"

#include <cstdlib>
#include <string_view>

#include "Orvane/Registry.hpp"

namespace Orvane::IP::Remote {

namespace {

constexpr std::string_view TTY_MODULE = "Orvane::IP::TTY";

std::string tty_address() {
    try {
        const auto& tty = Registry::provided<TTYInterface>(TTY_MODULE);
        return tty.get_current_tty_ip_address ? tty.get_current_tty_ip_address() : std::string();
    } catch (const std::exception&) {
        return {};  // no terminal component: no terminal address
    }
}

std::string first_field(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return {};
    std::string_view s(v);
    return std::string(s.substr(0, s.find(' ')));
}

}  // namespace

std::string get_current_remote_ip() {
    if (std::string a = tty_address(); !a.empty()) return a;
    if (const char* r = std::getenv("REMOTE_ADDR"); r && *r) return r;
    if (std::string a = first_field("SSH_CLIENT"); !a.empty()) return a;
    return first_field("SSH_CONNECTION");
}

}  // namespace Orvane::IP::Remote
