#include "Orvane/Wrap/Config.hpp"

#include <cstdlib>
#include <string>

namespace Orvane::Wrap::Config {

std::string_view cut_at_utf8_boundary(std::string_view value, std::size_t limit) {
    if (value.size() <= limit) return value;
    std::size_t end = limit;
    // Step back over continuation bytes to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) --end;
    return value.substr(0, end);
}

nlohmann::json safe_hashref_of_allowed_env() {
    nlohmann::json env = nlohmann::json::object();
    for (auto name : ALLOWED_ENV) {
        const char* v = std::getenv(std::string(name).c_str());
        if (v == nullptr) continue;
        std::string_view value(v);
        env[std::string(name)] = value == "0" ? std::string() : std::string(cut_at_utf8_boundary(value, MAX_VALUE_LENGTH));
    }
    return env;
}

}  // namespace Orvane::Wrap::Config
