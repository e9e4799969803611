// Fuzz target: the JSON readers (strict, relaxed, strict UTF-8) and the YAML
// reader on hostile text. A document that reads must write and read back to
// the same value, and a failure must be the readers' own exception.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Orvane/Exception.hpp"
#include "Orvane/JSON.hpp"
#include "Orvane/YAML.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool relaxed : {false, true}) {
        for (bool utf8 : {false, true}) {
            try {
                const auto v = Orvane::JSON::parse(text, {.relaxed = relaxed, .validate_utf8 = utf8});
                const auto again = Orvane::JSON::Load(Orvane::JSON::Dump(v));
                // Floats go through 15 significant digits; compare their text.
                if (Orvane::JSON::Dump(again) != Orvane::JSON::Dump(v)) std::abort();
                if (Orvane::JSON::LoadRelaxed(Orvane::JSON::pretty_dump(v)) != again) std::abort();
            } catch (const Orvane::Exception::JSONParseError&) {
            }
        }
    }
    try {
        const auto v = Orvane::YAML::Load(text);
        if (Orvane::YAML::Load(Orvane::YAML::Dump(v)) != v) std::abort();
    } catch (const Orvane::Exception::YAMLParseError&) {
    }
    return 0;
}
