#include "Orvane/HTTP/QueryString/Legacy.hpp"

#include "Orvane/Encoder/URI.hpp"
#include "Orvane/Form/Utils.hpp"

namespace Orvane::HTTP::QueryString::Legacy {

IxHash legacy_parse_query_string_sr(std::string_view text) {
    IxHash out;
    Form::Utils::RepeatNumbering numbering;
    const auto taken = [&out](const std::string& k) { return out.exists(k); };
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t amp = text.find('&', start);
        if (amp == std::string_view::npos) amp = text.size();
        std::string_view piece = text.substr(start, amp - start);
        start = amp + 1;
        if (piece.empty()) continue;
        const std::size_t eq = piece.find('=');
        std::string name = Encoder::URI::uri_decode_str(piece.substr(0, eq));
        std::string value =
            eq == std::string_view::npos ? std::string() : Encoder::URI::uri_decode_str(piece.substr(eq + 1));
        out.store(numbering.unique(name, taken), std::move(value));
    }
    return out;
}

}  // namespace Orvane::HTTP::QueryString::Legacy
