#include "platform/Orvane/IP/TTY.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>
#include <utmpx.h>

#include <cstring>

#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/IP/Remote.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Registry.hpp"

namespace Orvane::IP::TTY {

namespace {

// The terminal's line as utmp names it ("pts/3"), or empty text.
std::string controlling_terminal_line() {
    FileUtils::Fd tty(::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC));
    if (!tty) return {};
    char name[256];
    if (::ttyname_r(tty.get(), name, sizeof name) != 0) return {};
    std::string_view line(name);
    if (line.starts_with("/dev/")) line.remove_prefix(5);
    return std::string(line);
}

std::string address_text(const utmpx& u) {
    const auto* a = u.ut_addr_v6;
    char buf[INET6_ADDRSTRLEN] = {0};
    if (a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0) return {};
    if (a[1] == 0 && a[2] == 0 && a[3] == 0) return ::inet_ntop(AF_INET, &a[0], buf, sizeof buf) ? buf : "";
    return ::inet_ntop(AF_INET6, a, buf, sizeof buf) ? buf : "";
}

}  // namespace

std::string get_current_tty_ip_address() {
    ErrnoGuard keep;
    const std::string line = controlling_terminal_line();
    if (line.empty() || line.size() >= sizeof(utmpx{}.ut_line)) return {};
    const std::string file = Paths::resolve(UTMP_FILE);
    if (::utmpxname(file.c_str()) != 0) return {};
    ::setutxent();
    utmpx key {};
    std::memcpy(key.ut_line, line.data(), line.size());
    std::string out;
    if (const utmpx* u = ::getutxline(&key)) out = address_text(*u);
    ::endutxent();
    return out;
}

namespace {

const bool registered = Registry::add({"Orvane::IP::TTY", {}, {}, IP::TTYInterface{&get_current_tty_ip_address}});

}  // namespace

}  // namespace Orvane::IP::TTY
