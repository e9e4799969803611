/*
 * Moves bytes from the front of one string into another, overwriting what stood there and growing
 * the target when they run past its end.
 */
#include "Orvane/Buffer.hpp"

#include <algorithm>

#include "Orvane/Exception.hpp"

namespace Orvane::Buffer {

std::string move_bytes_from_buffer_ref_to_buffer_ref(std::string& source, std::string& target, std::size_t count,
                                                     std::size_t offset) {
    if (offset > target.size()) throw Exception::InvalidParameter({{"name", "offset"}, {"value", offset}});
    // With source "WXYZ", target "abcdef", count 3 and offset 4, n is 3 and replaced is 2: the
    // target becomes "abcdWXY", the source "Z", and "ef" is returned.
    const std::size_t n = std::min(count, source.size());
    const std::size_t replaced = std::min(n, target.size() - offset);
    std::string old = target.substr(offset, replaced);
    target.replace(offset, replaced, source, 0, n);
    source.erase(0, n);
    return old;
}

}  // namespace Orvane::Buffer
