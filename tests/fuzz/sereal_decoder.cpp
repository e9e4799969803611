// The Sereal decoder on arbitrary bytes: it either refuses the input with
// sereal::Error or gives a value that encodes and decodes back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sereal/Decoder.hpp"
#include "sereal/Encoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    nlohmann::json value;
    try {
        value = sereal::decode(input);
    } catch (const sereal::Error&) {
        return 0;
    }
    // Compare encodings rather than values, so that NaN compares equal.
    const std::string once = sereal::encode(value);
    if (sereal::encode(sereal::decode(once)) != once) std::abort();
    return 0;
}
