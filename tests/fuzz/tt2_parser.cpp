// Fuzzes the template parser and the loader of compiled forms: any input
// either parses (and its compiled form loads back to the same form) or fails
// with tt2::Exception; the same bytes as a compiled form load or fail with
// tt2::Exception.
#include <cstdint>
#include <string>
#include <string_view>

#include "tt2/Engine.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        tt2::DocumentPtr doc = tt2::parse(text, "fuzz");
        const std::string form = tt2::compiled_form(*doc);
        tt2::DocumentPtr again = tt2::load_compiled(form);
        if (tt2::compiled_form(*again) != form) __builtin_trap();
    } catch (const tt2::Exception&) {
    }
    // the same bytes as a (probably damaged) compiled form
    try {
        tt2::load_compiled(text);
    } catch (const tt2::Exception&) {
    }
    return 0;
}
