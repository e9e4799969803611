/*
 * Compares handles by number and packs descriptor lists into byte strings just long enough for the
 * highest one.
 */
#include "Orvane/FHUtils/Tiny.hpp"

#include "Orvane/ErrnoGuard.hpp"

namespace Orvane::FHUtils::Tiny {

bool are_same(int a, int b) noexcept { return a == b; }

bool are_same(std::FILE* a, std::FILE* b) noexcept {
    // Two null pointers count as the same.
    if (a == b) return true;
    if (a == nullptr || b == nullptr) return false;
    ErrnoGuard keep;
    int fa = ::fileno(a);
    int fb = ::fileno(b);
    return fa > 0 && fb > 0 && fa == fb;
}

std::string to_bitmask(const std::vector<int>& fds) {
    std::string bits;
    for (int fd : fds) {
        if (fd < 0) continue;
        std::size_t byte = static_cast<std::size_t>(fd) / 8;
        // Grows only, filling with zeros, so the order of descriptors is free: 17 then 3 gives the
        // bytes 0x08, 0x00, 0x02.
        if (bits.size() <= byte) bits.resize(byte + 1, '\0');
        bits[byte] = static_cast<char>(static_cast<unsigned char>(bits[byte]) | (1u << (fd % 8)));
    }
    return bits;
}

}  // namespace Orvane::FHUtils::Tiny
