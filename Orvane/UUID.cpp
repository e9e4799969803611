/*
 * Draws 16 random bytes, fixes the version and variant bits, and prints them as hex with dashes
 * before bytes 4, 6, 8 and 10.
 */
#include "Orvane/UUID.hpp"

#include "Orvane/Rand/Get.hpp"

namespace Orvane::UUID {

std::string random_uuid() {
    std::string b = Rand::Get::getranddata(16, Rand::Get::BINARY);
    // Keeps the low four bits and sets the high ones to 4: 0xAB becomes 0x4B.
    b[6] = static_cast<char>((static_cast<unsigned char>(b[6]) & 0x0f) | 0x40);
    b[8] = static_cast<char>((static_cast<unsigned char>(b[8]) & 0x3f) | 0x80);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        const auto c = static_cast<unsigned char>(b[i]);
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

}  // namespace Orvane::UUID
