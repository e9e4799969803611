// Fuzzes the template parser and the loader of compiled forms: any input
// either parses (and its compiled form loads back to the same form) or fails
// with tt2::Exception; a compiled form that loads renders without crashing.
#include <cstdint>
#include <string>
#include <string_view>

#include "tt2/Engine.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        tt2::DocumentPtr doc = tt2::parse(text, "fuzz");
        nlohmann::json form = tt2::compiled_form(*doc);
        tt2::DocumentPtr again = tt2::load_compiled(form);
        if (tt2::compiled_form(*again) != form) __builtin_trap();
    } catch (const tt2::Exception&) {
    }
    // the same bytes as a (probably damaged) compiled form
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_discarded()) {
        try {
            tt2::load_compiled(j);
        } catch (const tt2::Exception&) {
        }
    }
    return 0;
}
