/*
 * Makes output write through: unitbuf flushes C++ streams, setvbuf unbuffers C ones, and a null C
 * stream is ignored.
 */
#include "Orvane/FHUtils/Autoflush.hpp"

namespace Orvane::FHUtils::Autoflush {

void enable(std::ostream& stream) { stream.setf(std::ios::unitbuf); }

void enable(std::FILE* stream) noexcept {
    if (stream != nullptr) std::setvbuf(stream, nullptr, _IONBF, 0);
}

}  // namespace Orvane::FHUtils::Autoflush
