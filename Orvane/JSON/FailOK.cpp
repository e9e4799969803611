/*
 * Turns any exception from JSON::LoadFile into a null json, so callers get the same result from a
 * failed read and from a document holding null, and errno is kept across the call.
 */
#include "Orvane/JSON/FailOK.hpp"

#include "Orvane/ErrnoGuard.hpp"

namespace Orvane::JSON::FailOK {

bool LoadJSONModule() noexcept { return true; }

json LoadFile(const std::string& path, int decode_utf8) noexcept {
    ErrnoGuard keep;
    try {
        return JSON::LoadFile(path, decode_utf8);
    } catch (...) {
        return nullptr;
    }
}

json LoadFile(int fd, std::string_view path, int decode_utf8) noexcept {
    ErrnoGuard keep;
    try {
        return JSON::LoadFile(fd, path, decode_utf8);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace Orvane::JSON::FailOK
