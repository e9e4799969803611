#include "Orvane/AdminBin/Serializer/FailOK.hpp"

#include "Orvane/AdminBin/Serializer.hpp"
#include "Orvane/ErrnoGuard.hpp"

namespace Orvane::AdminBin::Serializer::FailOK {

int LoadModule() noexcept { return 1; }

std::optional<nlohmann::json> LoadFile(const std::string& path) noexcept {
    ErrnoGuard keep;
    try {
        return Serializer::LoadFile(path);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<nlohmann::json> LoadFile(int fd, const std::string& path) noexcept {
    ErrnoGuard keep;
    try {
        return Serializer::LoadFile(fd, 0, path);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace Orvane::AdminBin::Serializer::FailOK
