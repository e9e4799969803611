// Interim facade: lines go to standard error until the logger lands.
#include "Orvane/Debug.hpp"

#include <unistd.h>

#include <stdexcept>

#include "Orvane/ErrnoGuard.hpp"

namespace Orvane::Debug {

int level = 0;

namespace {
void emit(std::string_view lvl, std::string_view message) {
    ErrnoGuard keep;
    std::string line = "[" + std::string(lvl) + "] ";
    for (unsigned char c : message) {
        if (c < 0x20 || c == 0x7f) {
            static const char hex[] = "0123456789abcdef";
            line += "\\x";
            line += hex[c >> 4];
            line += hex[c & 15];
        } else {
            line += static_cast<char>(c);
        }
    }
    line += '\n';
    [[maybe_unused]] auto n = ::write(2, line.data(), line.size());
}
}  // namespace

void log_warn(std::string_view m) { emit("warn", m); }
void log_warn_no_backtrace(std::string_view m) { emit("warn", m); }
void log_error(std::string_view m) { emit("error", m); }
void log_info(std::string_view m) { emit("info", m); }
void log_invalid(std::string_view m) { emit("invalid", m); }
void log_deprecated(std::string_view m) { emit("deprecated", m); }
void log_debug(std::string_view m) {
    if (level) emit("debug", m);
}
void log_panic(std::string_view m) {
    emit("panic", m);
    throw std::runtime_error("panic: " + std::string(m));
}
void log_die(std::string_view m) {
    emit("die", m);
    throw std::runtime_error(std::string(m));
}
void log_dump(const nlohmann::json& v) { emit("info", v.dump(3)); }
int debug_level() { return level; }
int debug_level(int n) { return level = n; }

}  // namespace Orvane::Debug
