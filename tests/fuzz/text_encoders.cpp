// The encoders and the strict UTF-8 check on arbitrary bytes: every encoding
// decodes back to its input, JSON strings parse back, and the UTF-8 verdict
// agrees with ICU's.
#include <unicode/ustring.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Orvane/Encoder/JSON.hpp"
#include "Orvane/Encoder/Tiny.hpp"
#include "Orvane/Encoder/URI.hpp"
#include "Orvane/StringFunc/Trim.hpp"
#include "Orvane/UTF8/Strict.hpp"

// Passes the same bytes through the encoders, the UTF-8 check and trim, and aborts when a property
// fails, which the fuzzer records as a crash. HTML and URI encodings must restore any bytes, valid
// UTF-8 or not, while the JSON round trip is asked only of text that passed the strict check.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    namespace Tiny = Orvane::Encoder::Tiny;
    namespace URI = Orvane::Encoder::URI;

    if (Tiny::safe_html_decode_str(Tiny::safe_html_encode_str(in)) != in) std::abort();
    const std::string html = Tiny::safe_html_encode_str(in);
    if (html.find_first_of("<>\"'") != std::string::npos) std::abort();
    if (URI::uri_decode_str_noform(URI::uri_encode_str(in)) != in) std::abort();
    if (URI::uri_decode_str(URI::uri_encode_str(in)) != in) std::abort();
    if (URI::uri_decode_str_noform(URI::uri_encode_dirstr(in)) != in) std::abort();
    (void)URI::uri_decode_str(in);

    const bool strict = Orvane::UTF8::Strict::first_invalid(in) == std::string_view::npos;
    UErrorCode status = U_ZERO_ERROR;
    int32_t len = 0;
    // With no buffer ICU only measures: valid text ends in the overflow status, or in a mere
    // warning when it is empty, so both count as valid.
    u_strFromUTF8(nullptr, 0, &len, in.data(), static_cast<int32_t>(in.size()), &status);
    const bool icu = status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING ||
                     U_SUCCESS(status);
    if (strict != icu) std::abort();

    const std::string json = Orvane::Encoder::JSON::json_encode_str(in);
    if (json.find('<') != std::string::npos) std::abort();
    // The nlohmann parser throws on invalid UTF-8, hence the strict condition.
    if (strict && nlohmann::json::parse(json).get<std::string>() != in) std::abort();

    // The set to trim is the input's own first three bytes, or fewer when it is shorter.
    const std::string trimmed = Orvane::StringFunc::Trim::trim(in, in.substr(0, 3));
    if (trimmed.size() > in.size()) std::abort();
    return 0;
}
